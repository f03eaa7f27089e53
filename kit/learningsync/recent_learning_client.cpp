#include "kit/learningsync/recent_learning_client.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include "kit/identity/device_identity.h"
#include "kit/identity/pairing/group_setup.h"
#include "kit/learning/text/uuid_text.h"
#include "kit/learningsync/recency_operation.h"
#include "kit/learningsync/recent_learning_sync_error.h"
#include "kit/learningsync/signed_recency_request.h"

namespace quillix {
namespace {

constexpr std::array<std::string_view, 4> kRoles = {"app", "keyboard", "desktop", "ime"};
constexpr std::size_t kKnownSnapshotsLimit = 64;
constexpr double kLongestExchange = 10;

void requireWire(bool holds) {
  if (!holds) fail(RecentLearningSyncError::invalidWire);
}

bool isCanonicalUuidText(const std::string& text) {
  return isUuidText(text) && encoding::Uuid::parse(text).text() == text;
}

void requireValidRoles(const std::vector<std::string>& roles) {
  const std::set<std::string> distinct(roles.begin(), roles.end());
  const bool known = std::all_of(roles.begin(), roles.end(), [](const std::string& role) {
    return std::find(kRoles.begin(), kRoles.end(), role) != kRoles.end();
  });
  requireWire(!roles.empty() && roles.size() <= kRoles.size() && distinct.size() == roles.size() && known &&
              (distinct.contains("keyboard") || distinct.contains("ime")));
}

json::Value membershipBody(const GroupSetup& setup) {
  const SignedMembership& statement = setup.membership().statement();
  return {{"epoch", statement.epoch}, {"membershipRevision", statement.revision}};
}

}  // namespace

RecentLearningClient::RecentLearningClient(std::shared_ptr<const RecentLearningTransport> transport,
                                           const Clock& clock)
    : transport_(std::move(transport)), clock_(&clock) {}

TimedRecentLearningStatus RecentLearningClient::hello(const GroupSetup& setup, const DeviceIdentity& identity,
                                                      const std::vector<std::string>& roles, std::uint64_t now,
                                                      const std::optional<std::string>& knownEvent,
                                                      const http::CancellationToken* cancellation) const {
  requireValidRoles(roles);
  requireWire(!knownEvent || knownEvent->empty() || isUuidText(*knownEvent));
  json::Value body = membershipBody(setup);
  body["roles"] = roles;
  if (knownEvent) body["knownEvent"] = *knownEvent;
  return exchange(RecencyOperation::hello, std::move(body), setup, identity, now, cancellation);
}

TimedRecentLearningStatus RecentLearningClient::push(const RecentLearningEnvelope& envelope,
                                                     const std::string& expectedEvent, const GroupSetup& setup,
                                                     const DeviceIdentity& identity, std::uint64_t now,
                                                     const http::CancellationToken* cancellation) const {
  if (envelope.group != setup.membership().statement().group || envelope.sender != identity.device()) {
    fail(RecentLearningSyncError::wrongContext);
  }
  requireWire(expectedEvent.empty() || isUuidText(expectedEvent));
  json::Value body = membershipBody(setup);
  body["envelope"] = envelope.toJson();
  body["expectedEvent"] = expectedEvent;
  TimedRecentLearningStatus answer =
      exchange(RecencyOperation::push, std::move(body), setup, identity, now, cancellation);
  requireWire(answer.status.event == envelope.event && answer.status.publishedEvent == envelope.event.text());
  return answer;
}

TimedRecentLearningStatus RecentLearningClient::pull(const std::string& after, const GroupSetup& setup,
                                                     const DeviceIdentity& identity, std::uint64_t now,
                                                     const std::optional<KnownSnapshots>& knownSnapshots,
                                                     const http::CancellationToken* cancellation) const {
  requireWire(after.empty() || isUuidText(after));
  if (knownSnapshots) {
    requireWire(knownSnapshots->size() <= kKnownSnapshotsLimit);
    for (const auto& [device, event] : *knownSnapshots) {
      requireWire(isCanonicalUuidText(device) && isCanonicalUuidText(event));
    }
  }
  json::Value body = membershipBody(setup);
  body["after"] = after;
  if (knownSnapshots) body["knownSnapshots"] = *knownSnapshots;
  TimedRecentLearningStatus answer =
      exchange(RecencyOperation::pull, std::move(body), setup, identity, now, cancellation);
  const std::optional<std::string>& next = answer.status.next;
  requireWire(!next || next->empty() || *next > after);
  return answer;
}

TimedRecentLearningStatus RecentLearningClient::exchange(std::uint8_t operation, json::Value body,
                                                         const GroupSetup& setup, const DeviceIdentity& identity,
                                                         std::uint64_t now,
                                                         const http::CancellationToken* cancellation) const {
  const SignedRecencyRequest request = SignedRecencyRequest::sign(
      setup.membership().statement().group, identity, operation, viewOf(json::write(body)), now);
  const double before = clock_->uptime();
  const Bytes answer = transport_->send(request, cancellation);
  const double after = clock_->uptime();
  if (after < before || after - before > kLongestExchange) fail(RecentLearningSyncError::invalidTime);
  if (answer.size() > kRecencyAnswerLimit) fail(RecentLearningSyncError::oversized);
  RecentLearningServerStatus status = RecentLearningServerStatus::decode(answer);
  status.validate(request, setup);
  return {std::move(status), after};
}

}  // namespace quillix
