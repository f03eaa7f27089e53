#include "testing/fake_recency_service.h"

#include <algorithm>
#include <stdexcept>

#include "kit/learningsync/recency_operation.h"
#include "kit/learningsync/signed_recency_request.h"
#include "platform/crypto/ed25519.h"
#include "platform/json/json.h"
#include "platform/json/json_read.h"
#include "testing/group_path.h"
#include "testing/learning_sync_fixtures.h"

namespace quillix::testing {
namespace {

bool signedBySender(const RecentLearningEnvelope& envelope, const Bytes& signingPublic) {
  try {
    Bytes signedBytes = envelope.header();
    signedBytes.insert(signedBytes.end(), envelope.sealed.begin(), envelope.sealed.end());
    return crypto::Ed25519PublicKey::fromRaw(signingPublic).isValidSignature(envelope.signature, signedBytes);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

FakeRecencyService::FakeRecencyService(LoopbackHttpsServer& server, std::string basePath)
    : basePath_(std::move(basePath)) {
  server.route("POST", pattern(), [this](const LoggedRequest& request) { return recency(request); });
}

void FakeRecencyService::registerGroup(const encoding::Uuid& group, std::uint64_t epoch, std::uint64_t revision,
                                       std::map<encoding::Uuid, Bytes> members) {
  std::lock_guard guard(lock_);
  Group& held = groups_[group];
  held.epoch = epoch;
  held.revision = revision;
  held.members = std::move(members);
}

void FakeRecencyService::setClock(std::uint64_t now) {
  std::lock_guard guard(lock_);
  clock_ = now;
}

void FakeRecencyService::setAnswerClockOffset(std::int64_t seconds) {
  std::lock_guard guard(lock_);
  answerClockOffset_ = seconds;
}

void FakeRecencyService::setMissing(std::vector<encoding::Uuid> missing) {
  std::lock_guard guard(lock_);
  missing_ = std::move(missing);
}

void FakeRecencyService::setConditional(bool conditional) {
  std::lock_guard guard(lock_);
  conditional_ = conditional;
}

void FakeRecencyService::setStrictPush(bool strict) {
  std::lock_guard guard(lock_);
  strictPush_ = strict;
}

void FakeRecencyService::setHostility(Hostility hostility) {
  std::lock_guard guard(lock_);
  hostility_ = hostility;
}

void FakeRecencyService::setAnswerSize(std::optional<std::size_t> bytes) {
  std::lock_guard guard(lock_);
  answerSize_ = bytes;
}

void FakeRecencyService::storeEnvelope(const RecentLearningEnvelope& envelope) {
  std::lock_guard guard(lock_);
  groups_.at(envelope.group).envelopes.insert_or_assign(envelope.sender, envelope);
}

std::optional<RecentLearningEnvelope> FakeRecencyService::envelopeOf(const encoding::Uuid& group,
                                                                     const encoding::Uuid& device) const {
  std::lock_guard guard(lock_);
  const Group& held = groups_.at(group);
  const auto found = held.envelopes.find(device);
  if (found == held.envelopes.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> FakeRecencyService::refusals() const {
  std::lock_guard guard(lock_);
  return refusals_;
}

Reply FakeRecencyService::refuse(const std::string& why) {
  refusals_.push_back(why);
  return Reply{403, json::write({{"error", why}})};
}

Reply FakeRecencyService::recency(const LoggedRequest& http) {
  std::lock_guard guard(lock_);
  SignedRecencyRequest request;
  try {
    request = SignedRecencyRequest::fromJson(json::parse(http.body));
  } catch (const std::exception&) {
    return refuse("json");
  }
  if (request.version != 1) return refuse("version");
  if (request.operation < RecencyOperation::hello || request.operation > RecencyOperation::pull) {
    return refuse("operation");
  }
  if (groupOfPath(http.path, basePath_, "recency") != request.group) return refuse("group");
  const auto held = groups_.find(request.group);
  if (held == groups_.end()) return refuse("group");
  const auto member = held->second.members.find(request.sender);
  if (member == held->second.members.end()) return refuse("sender");
  try {
    if (!crypto::Ed25519PublicKey::fromRaw(member->second).isValidSignature(request.signature, request.canonical())) {
      return refuse("signature");
    }
  } catch (const std::exception&) {
    return refuse("signature");
  }
  const std::uint64_t distance = request.issuedAt > clock_ ? request.issuedAt - clock_ : clock_ - request.issuedAt;
  if (distance > kClockWindow) return refuse("clock");
  if (!nonces_.insert(request.nonce).second) return refuse("replay");
  try {
    return answer(request, held->second);
  } catch (const std::exception&) {
    return Reply{400, R"({"error":"body"})"};
  }
}

RecentLearningServerStatus FakeRecencyService::baseStatus(const SignedRecencyRequest& request,
                                                          const Group& group) const {
  RecentLearningServerStatus status;
  status.group = request.group;
  status.sender = request.sender;
  status.nonce = request.nonce;
  status.epoch = group.epoch;
  status.membershipRevision = group.revision;
  status.serverTime = static_cast<std::uint64_t>(static_cast<std::int64_t>(clock_) + answerClockOffset_);
  status.referenceDay = static_cast<std::int64_t>(status.serverTime / 86'400);
  status.missing = missing_;
  status.ready = missing_.empty();
  const auto own = group.envelopes.find(request.sender);
  if (own != group.envelopes.end()) status.publishedEvent = own->second.event.text();
  return status;
}

Reply FakeRecencyService::answer(const SignedRecencyRequest& request, Group& group) {
  RecentLearningServerStatus status = baseStatus(request, group);
  const json::Value body = json::parse(request.body);
  if (request.operation == RecencyOperation::hello) {
    const auto own = group.envelopes.find(request.sender);
    const auto known = json::readIfPresent<std::string>(body, "knownEvent");
    if (own != group.envelopes.end() && !(conditional_ && known == status.publishedEvent)) {
      status.envelope = own->second;
    }
    if (conditional_) status.conditionalSnapshots = true;
  } else if (request.operation == RecencyOperation::push) {
    if (auto refused = push(request, group, status)) return *refused;
  } else {
    pull(request, group, status);
  }
  spoil(request, status);
  return Reply{200, written(status)};
}

std::optional<Reply> FakeRecencyService::push(const SignedRecencyRequest& request, Group& group,
                                              RecentLearningServerStatus& status) {
  const json::Value body = json::parse(request.body);
  const auto envelope = RecentLearningEnvelope::fromJson(json::member(body, "envelope"));
  if (envelope.sender != request.sender || envelope.group != request.group) return refuse("envelope sender");
  if (!signedBySender(envelope, group.members.at(request.sender))) return refuse("envelope signature");
  if (strictPush_ && json::read<std::string>(body, "expectedEvent") != status.publishedEvent) {
    refusals_.push_back("expected event");
    return Reply{409, R"({"error":"expectedEvent"})"};
  }
  group.envelopes.insert_or_assign(envelope.sender, envelope);
  status.accepted = true;
  status.event = envelope.event;
  status.publishedEvent = envelope.event.text();
  return std::nullopt;
}

void FakeRecencyService::pull(const SignedRecencyRequest& request, const Group& group,
                              RecentLearningServerStatus& status) const {
  const json::Value body = json::parse(request.body);
  const auto after = json::read<std::string>(body, "after");
  const json::Value* known = json::findMember(body, "knownSnapshots");
  status.next = "";
  // Upper-case UUID texts sort as the service pages: by text.
  std::vector<std::pair<std::string, const RecentLearningEnvelope*>> order;
  for (const auto& [device, envelope] : group.envelopes) order.emplace_back(device.text(), &envelope);
  std::sort(order.begin(), order.end());
  for (const auto& [text, envelope] : order) {
    const bool own = envelope->sender == request.sender;
    if (own != (hostility_ == Hostility::pullOwnEnvelope)) continue;
    const bool beyond = hostility_ == Hostility::pullRestarts ||
                        (hostility_ == Hostility::pullRepeatsCursor ? text >= after : text > after);
    if (!beyond) continue;
    if (known != nullptr && known->contains(text) && (*known)[text] == envelope->event.text()) continue;
    status.envelope = *envelope;
    status.next = text;
    return;
  }
}

void FakeRecencyService::spoil(const SignedRecencyRequest& request, RecentLearningServerStatus& status) const {
  switch (hostility_) {
    case Hostility::otherGroup:
      status.group = encoding::Uuid::random();
      break;
    case Hostility::otherSender:
      status.sender = encoding::Uuid::random();
      break;
    case Hostility::otherNonce:
      status.nonce = encoding::Uuid::random();
      break;
    case Hostility::otherEpoch:
      status.epoch += 1;
      break;
    case Hostility::otherRevision:
      status.membershipRevision += 1;
      break;
    case Hostility::version2:
      status.version = 2;
      break;
    case Hostility::missing65:
      status.missing.clear();
      for (int i = 0; i < 65; ++i) status.missing.push_back(encoding::Uuid::random());
      status.ready = false;
      break;
    case Hostility::missingRepeated: {
      const auto twice = encoding::Uuid::random();
      status.missing = {twice, twice};
      status.ready = false;
      break;
    }
    case Hostility::readyDisagrees:
      status.ready = !status.ready;
      break;
    case Hostility::publishedEventNotUuid:
      status.publishedEvent = "not-an-event";
      break;
    case Hostility::publishedEventLowerCase:
      status.publishedEvent = lowerCased(status.publishedEvent);
      break;
    case Hostility::referenceDayOffByOne:
      status.referenceDay -= 1;
      break;
    case Hostility::day89:
      status.serverTime = 89 * 86'400 + (request.issuedAt % 86'400);
      status.referenceDay = 89;
      break;
    case Hostility::beyondLastDay:
      status.serverTime = kRecencyLatestServerTime + 1;
      status.referenceDay = static_cast<std::int64_t>(status.serverTime / 86'400);
      break;
    case Hostility::pushRefused:
      if (status.accepted) status.accepted = false;
      break;
    case Hostility::pushWithoutEvent:
      status.event.reset();
      break;
    case Hostility::pushOtherEvent:
      if (status.event) status.event = encoding::Uuid::random();
      break;
    case Hostility::pullWithoutNext:
      status.next.reset();
      break;
    case Hostility::envelopeFlippedByte:
      if (status.envelope && !status.envelope->sealed.empty()) status.envelope->sealed.back() ^= 0x01;
      break;
    case Hostility::none:
    case Hostility::pullRepeatsCursor:
    case Hostility::pullRestarts:
    case Hostility::pullOwnEnvelope:
      break;
  }
}

std::string FakeRecencyService::written(const RecentLearningServerStatus& status) const {
  json::Value value = status.toJson();
  if (!answerSize_) return json::write(value);
  value["padding"] = "";
  const std::size_t bare = json::write(value).size();
  if (*answerSize_ < bare) throw std::logic_error("fake recency service: answer size below the answer");
  value["padding"] = std::string(*answerSize_ - bare, ' ');
  return json::write(value);
}

}  // namespace quillix::testing
