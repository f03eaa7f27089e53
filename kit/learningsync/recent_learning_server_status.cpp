#include "kit/learningsync/recent_learning_server_status.h"

#include <set>

#include "kit/identity/pairing/group_setup.h"
#include "kit/learning/text/uuid_text.h"
#include "kit/learningsync/recency_operation.h"
#include "kit/learningsync/recent_learning_sync_error.h"
#include "kit/learningsync/signed_recency_request.h"
#include "platform/json/json_members.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

// Null counts as absent in the optional members of an answer.
template <typename T>
std::optional<T> readOptional(const json::Value& object, std::string_view key) {
  const json::Value* value = json::findMember(object, key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  return json::read<T>(*value);
}

// The hello body as far as validation reads it.
struct ConditionalBody {
  std::optional<std::string> knownEvent;

  static ConditionalBody fromJson(const json::Value& value) {
    json::asObject(value);
    return {readOptional<std::string>(value, "knownEvent")};
  }
};

void requireContext(bool holds) {
  if (!holds) fail(RecentLearningSyncError::wrongContext);
}
void requireTime(bool holds) {
  if (!holds) fail(RecentLearningSyncError::invalidTime);
}
void requireWire(bool holds) {
  if (!holds) fail(RecentLearningSyncError::invalidWire);
}

void validateHello(const RecentLearningServerStatus& status, const SignedRecencyRequest& request) {
  if (!status.publishedEvent.empty() && !status.envelope) {
    const ConditionalBody body = ConditionalBody::fromJson(json::parse(request.body));
    requireWire(status.conditionalSnapshots == true && body.knownEvent == status.publishedEvent);
    return;
  }
  requireWire(status.envelope.has_value() == !status.publishedEvent.empty());
  if (status.envelope) {
    requireWire(status.envelope->sender == status.sender && status.envelope->event.text() == status.publishedEvent);
  }
}

void validatePull(const RecentLearningServerStatus& status) {
  requireWire(status.next.has_value());
  requireWire(status.next->empty() || isUuidText(*status.next));
  requireWire(status.envelope.has_value() == !status.next->empty());
  if (status.envelope) {
    requireWire(status.envelope->sender.text() == *status.next && status.envelope->sender != status.sender);
  }
}

}  // namespace

void RecentLearningServerStatus::validate(const SignedRecencyRequest& request, const GroupSetup& setup) const {
  const SignedMembership& statement = setup.membership().statement();
  requireContext(version == 1 && group == request.group && sender == request.sender && nonce == request.nonce &&
                 group == statement.group && epoch == statement.epoch &&
                 membershipRevision == statement.revision && missing.size() <= kRecencyMissingLimit &&
                 std::set<encoding::Uuid>(missing.begin(), missing.end()).size() == missing.size() &&
                 ready == missing.empty());

  requireWire(publishedEvent.empty() || isUuidText(publishedEvent));

  requireTime(serverTime <= kRecencyLatestServerTime &&
              referenceDay == static_cast<std::int64_t>(serverTime / 86'400) &&
              referenceDay >= RecentLearningPolicy::smallestReferenceDay &&
              (request.issuedAt > serverTime ? request.issuedAt - serverTime : serverTime - request.issuedAt) <=
                  kRecencyClockSkew);

  switch (request.operation) {
    case RecencyOperation::hello:
      validateHello(*this, request);
      break;
    case RecencyOperation::push:
      requireWire(accepted == true && event.has_value());
      break;
    case RecencyOperation::pull:
      validatePull(*this);
      break;
    default:
      break;
  }
}

RecentLearningPolicy RecentLearningServerStatus::policy() const {
  return RecentLearningPolicy(referenceDay, kRecencyWindowDays);
}

json::Value RecentLearningServerStatus::toJson() const {
  json::Value missingTexts = json::Value::array();
  for (const encoding::Uuid& id : missing) missingTexts.push_back(id.text());
  json::Value out = {{"version", version},
                     {"group", group.text()},
                     {"sender", sender.text()},
                     {"nonce", nonce.text()},
                     {"epoch", epoch},
                     {"membershipRevision", membershipRevision},
                     {"serverTime", serverTime},
                     {"referenceDay", referenceDay},
                     {"ready", ready},
                     {"missing", std::move(missingTexts)},
                     {"publishedEvent", publishedEvent}};
  if (accepted) out["accepted"] = *accepted;
  if (event) out["event"] = event->text();
  if (envelope) out["envelope"] = envelope->toJson();
  if (next) out["next"] = *next;
  if (conditionalSnapshots) out["conditionalSnapshots"] = *conditionalSnapshots;
  return out;
}

RecentLearningServerStatus RecentLearningServerStatus::fromJson(const json::Value& value) {
  json::asObject(value);
  RecentLearningServerStatus status;
  status.version = json::read<std::int64_t>(value, "version");
  status.group = json::read<encoding::Uuid>(value, "group");
  status.sender = json::read<encoding::Uuid>(value, "sender");
  status.nonce = json::read<encoding::Uuid>(value, "nonce");
  status.epoch = json::read<std::uint64_t>(value, "epoch");
  status.membershipRevision = json::read<std::uint64_t>(value, "membershipRevision");
  status.serverTime = json::read<std::uint64_t>(value, "serverTime");
  status.referenceDay = json::read<std::int64_t>(value, "referenceDay");
  status.ready = json::read<bool>(value, "ready");
  for (const json::Value& id : json::asArray(json::member(value, "missing"))) {
    status.missing.push_back(json::read<encoding::Uuid>(id));
  }
  status.publishedEvent = json::read<std::string>(value, "publishedEvent");
  status.accepted = readOptional<bool>(value, "accepted");
  status.event = readOptional<encoding::Uuid>(value, "event");
  if (const json::Value* envelope = json::findMember(value, "envelope"); envelope != nullptr && !envelope->is_null()) {
    status.envelope = RecentLearningEnvelope::fromJson(*envelope);
  }
  status.next = readOptional<std::string>(value, "next");
  status.conditionalSnapshots = readOptional<bool>(value, "conditionalSnapshots");
  return status;
}

RecentLearningServerStatus RecentLearningServerStatus::decode(ByteView answer) {
  return fromJson(json::parseMembers(
      answer, {"version", "group", "sender", "nonce", "epoch", "membershipRevision", "serverTime", "referenceDay",
               "ready", "missing", "publishedEvent", "accepted", "event",
               {"envelope", json::Kept::object, RecentLearningEnvelope::readMembers}, "next", "conditionalSnapshots"}));
}

}  // namespace quillix
