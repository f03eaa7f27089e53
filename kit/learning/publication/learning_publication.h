#pragma once

#include <cstdint>
#include <optional>

#include "platform/bytes.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// Whether the learning must be published again, from a digest of the whole
// export and what was stored at the last publication.
struct LearningPublication {
  static bool needed(ByteView digest, const encoding::Uuid& group, std::uint64_t epoch,
                     const std::optional<Bytes>& previousDigest, const std::optional<encoding::Uuid>& previousGroup,
                     std::optional<std::uint64_t> previousEpoch);
};

// The two time rules of the learning transports.
struct LearningTransportPolicy {
  static constexpr std::uint64_t compatibilityInterval = 86'400;
  static constexpr std::uint64_t cloudLease = 604'800;

  // The cloud path counts as current within its lease of a verification.
  static bool cloudIsCurrent(std::uint64_t now, std::optional<std::uint64_t> verifiedAt, bool scopeMatches,
                             bool enabled);
  // The older path still runs unless the cloud is current and it ran within
  // the last day; a last success in the future (clock set back) makes it due.
  static bool legacyCompatibilityDue(std::uint64_t now, std::optional<std::uint64_t> lastSuccess, bool cloudCurrent);
};

}  // namespace quillix
