#pragma once

// A learning state at its "expanded-10000" size, for the benchmarks.
#include <string>
#include <vector>

#include "app/coordination/recency/recency_coordinator.h"
#include "kit/learning/checkpoint/rime_learning_checkpoint.h"
#include "testing/learning_fixtures.h"

namespace quillix::bench {

// The device the full state's words were learned on.
inline constexpr const char* device = "8E2B6A0C-7C41-4C55-9C0B-2F1E4A5D6B7C";

inline const LearningCapacityProfile& profile() { return LearningCapacityProfiles::expanded10000(); }

// The engine's export of every positive row it may hold, each word seen a
// few times (plus `extra` uses of each).
inline std::string fullExport(std::uint64_t extra = 0) {
  std::string tsv;
  for (std::int64_t i = 0; i < profile().nativePositiveRows(); ++i) {
    const auto n = static_cast<std::size_t>(i);
    tsv += testing::textOf(n) + "\t" + testing::readingOf(n) + "\t" + std::to_string(3 + i % 7 + extra) + "\n";
  }
  return tsv;
}

// The full export, committed.
inline RimeLearningCheckpoint fullCheckpoint() {
  RimeLearningCheckpoint checkpoint(profile());
  checkpoint.observeExport(bytesOf(fullExport()), device);
  return checkpoint;
}

// The checkpoint's words as recency, one in twenty also used on each of the
// last three days (what the archive's byte limit leaves room for).
inline RecencyCoordinator fullRecency(const RimeLearningCheckpoint& checkpoint, const RecentLearningPolicy& policy) {
  RecencyCoordinator recency(std::nullopt, profile());
  recency.acceptAuthenticated(policy, RecentLearningClock(policy.referenceDay() * 86'400.0, 1, "boot"), std::nullopt);
  RecentLearningModel model = recency.model();
  model.mergeLegacy(checkpoint.model().exported(), policy);
  std::vector<RecentLearningDelta> deltas;
  for (std::int64_t i = 0; i < profile().nativePositiveRows(); i += 20) {
    const auto n = static_cast<std::size_t>(i);
    for (std::int64_t day = 0; day < 3; ++day) {
      deltas.push_back({testing::readingOf(n), testing::textOf(n), device, 1,
                        policy.referenceDay() - day});
    }
  }
  model.recordLocalDeltas(deltas, policy);
  return RecencyCoordinator({{model.exported(policy), policy.referenceDay(), policy.windowDays()}}, profile());
}

}  // namespace quillix::bench
