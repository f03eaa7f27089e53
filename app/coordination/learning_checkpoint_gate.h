#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillix {

// The engine's record of whether anything that may change learning happened
// since the last native checkpoint that ended clean, so that a caller can skip
// a checkpoint when nothing changed and tell a stale preparation apart.
struct LearningCheckpointGate {
  struct CleanMark {
    std::uint64_t generation = 0;
    std::string fingerprint;
  };

  // Counts changes that may have altered the engine's learning.
  std::uint64_t mutation = 0;
  // Counts every event that makes an earlier refresh preparation stale.
  std::uint64_t validationGeneration = 0;
  // Set only after a checkpoint ended clean: the mutation and the learning
  // files' fingerprint it was taken at.
  std::optional<CleanMark> clean;

  // Learning may have changed: both counters advance (wrapping) and the
  // clean mark goes.
  void mark();
  // Earlier preparations are stale, though learning itself did not change.
  void invalidate();
};

}  // namespace quillix
