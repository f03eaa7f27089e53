#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "kit/learning/publication/learning_delta_checkpoint.h"

namespace quillix::sync {

// The file of the learning last published to the group: one checkpoint as
// JSON, at most `kLimit` bytes when read and when written.
struct LearningCheckpointFile {
  static constexpr std::size_t kLimit = 2'097'152;

  std::filesystem::path path;

  // Into `held`: the file's checkpoint, or none when it does not decode. A
  // missing file, or one over the limit, leaves `held` as it was.
  void load(std::optional<LearningDeltaCheckpoint>& held) const;
  // Replaces the file atomically, private to the user. Over the limit
  // InputDataError::oversized, with the file as it was.
  void write(const LearningDeltaCheckpoint& checkpoint) const;
};

}  // namespace quillix::sync
