#include "app/coordination/learning_checkpoint_gate.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillix {
namespace {

constexpr auto top = std::numeric_limits<std::uint64_t>::max();

struct GateCase {
  const char* name;
  void (LearningCheckpointGate::*step)();
  std::uint64_t mutationAfter;
  std::uint64_t validationAfter;
};

TEST(LearningCheckpointGate, MarkingAdvancesBothCountersInvalidatingOnlyTheValidationAndBothDropTheCleanMark) {
  const GateCase cases[] = {
      {"mark", &LearningCheckpointGate::mark, 8, 13},
      {"invalidate", &LearningCheckpointGate::invalidate, 7, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LearningCheckpointGate gate{7, 12, LearningCheckpointGate::CleanMark{7, "fingerprint"}};
    (gate.*c.step)();
    EXPECT_EQ(gate.mutation, c.mutationAfter);
    EXPECT_EQ(gate.validationGeneration, c.validationAfter);
    EXPECT_FALSE(gate.clean.has_value());
  }
}

TEST(LearningCheckpointGate, CountersWrapAtTheTop) {
  LearningCheckpointGate gate{top, top, std::nullopt};
  gate.mark();
  EXPECT_EQ(gate.mutation, 0u);
  EXPECT_EQ(gate.validationGeneration, 0u);
  LearningCheckpointGate other{3, top, std::nullopt};
  other.invalidate();
  EXPECT_EQ(other.mutation, 3u);
  EXPECT_EQ(other.validationGeneration, 0u);
}

TEST(LearningCheckpointGate, StartsWithNothingCounted) {
  const LearningCheckpointGate gate;
  EXPECT_EQ(gate.mutation, 0u);
  EXPECT_EQ(gate.validationGeneration, 0u);
  EXPECT_FALSE(gate.clean.has_value());
}

}  // namespace
}  // namespace quillix
