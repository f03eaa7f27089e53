#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/learning/recency/recent_learning_policy.h"
#include "kit/learningsync/recent_learning_envelope.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

class GroupSetup;
struct SignedRecencyRequest;

inline constexpr std::size_t kRecencyMissingLimit = 64;
// The last second of the largest reference day a policy allows.
inline constexpr std::uint64_t kRecencyLatestServerTime = 86'400ull * 3'000'001 - 1;
inline constexpr std::uint64_t kRecencyClockSkew = 299;
inline constexpr std::int64_t kRecencyWindowDays = 90;

// The recency service's answer to one request: the request's group, sender
// and nonce echoed, the membership and clock as the service sees them, the
// group's readiness and the operation's own result. Trusted only after
// `validate` against the request sent.
struct RecentLearningServerStatus {
  std::int64_t version = 1;
  encoding::Uuid group;
  encoding::Uuid sender;
  encoding::Uuid nonce;
  std::uint64_t epoch = 0;
  std::uint64_t membershipRevision = 0;
  std::uint64_t serverTime = 0;
  std::int64_t referenceDay = 0;
  bool ready = false;
  std::vector<encoding::Uuid> missing;
  std::string publishedEvent;
  std::optional<bool> accepted;
  std::optional<encoding::Uuid> event;
  std::optional<RecentLearningEnvelope> envelope;
  std::optional<std::string> next;
  std::optional<bool> conditionalSnapshots;

  // Binds the answer to `request` and the setup's membership, then checks
  // the clock and the rules of the request's operation; the first rule
  // broken decides the error.
  void validate(const SignedRecencyRequest& request, const GroupSetup& setup) const;
  // The server's day with the 90-day window; `InputDataError::invalidRecord`
  // outside the days a policy allows.
  RecentLearningPolicy policy() const;

  json::Value toJson() const;
  // The first eleven keys are required; the others read as absent when
  // missing or null; unknown keys are ignored.
  static RecentLearningServerStatus fromJson(const json::Value& value);
  // The server's answer, holding only the members read.
  static RecentLearningServerStatus decode(ByteView answer);

  friend bool operator==(const RecentLearningServerStatus&, const RecentLearningServerStatus&) = default;
};

// A valid answer with the uptime (monotonic seconds) right after it arrived:
// the anchor of the recency day clock together with `serverTime`.
struct TimedRecentLearningStatus {
  RecentLearningServerStatus status;
  double responseUptime = 0;
};

}  // namespace quillix
