#include "kit/learning/publication/learning_publication.h"

#include <algorithm>

namespace quillix {
namespace {

// `moment` lies at most `interval` - 1 seconds before `now`, and not after it.
bool isRecent(std::uint64_t now, std::optional<std::uint64_t> moment, std::uint64_t interval) {
  return moment && *moment <= now && now - *moment < interval;
}

}  // namespace

bool LearningPublication::needed(ByteView digest, const encoding::Uuid& group, std::uint64_t epoch,
                                 const std::optional<Bytes>& previousDigest,
                                 const std::optional<encoding::Uuid>& previousGroup,
                                 std::optional<std::uint64_t> previousEpoch) {
  const bool sameDigest = previousDigest && std::equal(digest.begin(), digest.end(), previousDigest->begin(),
                                                       previousDigest->end());
  return !(sameDigest && previousGroup == group && previousEpoch == epoch);
}

bool LearningTransportPolicy::cloudIsCurrent(std::uint64_t now, std::optional<std::uint64_t> verifiedAt,
                                             bool scopeMatches, bool enabled) {
  return enabled && scopeMatches && isRecent(now, verifiedAt, cloudLease);
}

bool LearningTransportPolicy::legacyCompatibilityDue(std::uint64_t now, std::optional<std::uint64_t> lastSuccess,
                                                     bool cloudCurrent) {
  return !(cloudCurrent && isRecent(now, lastSuccess, compatibilityInterval));
}

}  // namespace quillix
