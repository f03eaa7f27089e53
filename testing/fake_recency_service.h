#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/learningsync/recent_learning_envelope.h"
#include "kit/learningsync/recent_learning_server_status.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "testing/loopback_https_server.h"

namespace quillix {
struct SignedRecencyRequest;
}

namespace quillix::testing {

// The recency service of a group server, on a loopback server, with state
// the tests seed and read. Every request is checked and a failing one
// refused with 403; the answers can be spoiled one way at a time.
class FakeRecencyService {
 public:
  enum class Hostility {
    none,
    otherGroup,
    otherSender,
    otherNonce,
    otherEpoch,
    otherRevision,
    version2,
    missing65,
    missingRepeated,
    readyDisagrees,
    publishedEventNotUuid,
    publishedEventLowerCase,
    referenceDayOffByOne,
    day89,
    beyondLastDay,
    pushRefused,
    pushWithoutEvent,
    pushOtherEvent,
    pullWithoutNext,
    pullRepeatsCursor,    // serves the device named by `after` again
    pullRestarts,         // serves from the first device whatever `after` says
    pullOwnEnvelope,
    envelopeFlippedByte,  // one byte of a served envelope's box
  };

  // Serves below `basePath` (the endpoint's own path, "" for none).
  FakeRecencyService(LoopbackHttpsServer& server, std::string basePath = "");

  // The group's membership as the service holds it: epoch, revision and the
  // signing key of each member.
  void registerGroup(const encoding::Uuid& group, std::uint64_t epoch, std::uint64_t revision,
                     std::map<encoding::Uuid, Bytes> members);
  // The service's clock, against which "issuedAt" is checked.
  void setClock(std::uint64_t now);
  // Added to the clock in answers only.
  void setAnswerClockOffset(std::int64_t seconds);
  // The devices reported missing; the group is ready exactly when none are.
  void setMissing(std::vector<encoding::Uuid> missing);
  // Hello may leave out an envelope the device names as known, and says so.
  void setConditional(bool conditional);
  // A push whose expected event is not the one held is refused with 409.
  void setStrictPush(bool strict);
  void setHostility(Hostility hostility);
  // Answers padded with an unknown member to exactly this many bytes.
  void setAnswerSize(std::optional<std::size_t> bytes);
  // Holds `envelope` as its sender's latest, unchecked.
  void storeEnvelope(const RecentLearningEnvelope& envelope);

  std::optional<RecentLearningEnvelope> envelopeOf(const encoding::Uuid& group, const encoding::Uuid& device) const;
  // Why requests were refused, in order ("json", "signature", …).
  std::vector<std::string> refusals() const;

  std::string pattern() const { return basePath_ + "/v1/groups/[^/]+/recency"; }

  static constexpr std::uint64_t kClockWindow = 300;

 private:
  struct Group {
    std::uint64_t epoch = 0;
    std::uint64_t revision = 0;
    std::map<encoding::Uuid, Bytes> members;
    std::map<encoding::Uuid, RecentLearningEnvelope> envelopes;
  };

  Reply recency(const LoggedRequest& http);
  Reply refuse(const std::string& why);
  Reply answer(const SignedRecencyRequest& request, Group& group);
  RecentLearningServerStatus baseStatus(const SignedRecencyRequest& request, const Group& group) const;
  std::optional<Reply> push(const SignedRecencyRequest& request, Group& group, RecentLearningServerStatus& status);
  void pull(const SignedRecencyRequest& request, const Group& group, RecentLearningServerStatus& status) const;
  void spoil(const SignedRecencyRequest& request, RecentLearningServerStatus& status) const;
  std::string written(const RecentLearningServerStatus& status) const;

  std::string basePath_;
  mutable std::mutex lock_;
  std::map<encoding::Uuid, Group> groups_;
  std::set<encoding::Uuid> nonces_;
  std::vector<std::string> refusals_;
  std::vector<encoding::Uuid> missing_;
  std::uint64_t clock_ = 0;
  std::int64_t answerClockOffset_ = 0;
  bool conditional_ = false;
  bool strictPush_ = false;
  Hostility hostility_ = Hostility::none;
  std::optional<std::size_t> answerSize_;
};

}  // namespace quillix::testing
