#pragma once

#include <cstdint>
#include <optional>

#include "kit/learning/publication/learning_delta_checkpoint.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// The next learning delta for a sync group: what changed since the digests
// of the previous publication, or everything when those cannot be used.
struct LearningDeltaPublication {
  std::optional<Bytes> payload;  // a learning archive; absent when nothing changed
  LearningDeltaCheckpoint checkpoint;
  std::int64_t changedEntries = 0;
  bool bootstrap = false;

  // Pure: throws Failure<InputDataError> (and the errors of the archive
  // merge and the JSON coders) without any side effect.
  static LearningDeltaPublication prepare(ByteView archive, const encoding::Uuid& group, std::uint64_t epoch,
                                          const std::optional<LearningDeltaCheckpoint>& previous);
};

}  // namespace quillix
