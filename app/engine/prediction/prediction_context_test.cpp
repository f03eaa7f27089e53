#include "app/engine/prediction/prediction_context.h"

#include <gtest/gtest.h>

#include "testing/scripted_bridge.h"

namespace quillix {
namespace {

using testing::ScriptedBridge;

TEST(PredictionContext, AStalePredictionKeepsItsProbeOnlyWhenRetainedOnALiveBridge) {
  struct Case {
    const char* name;
    bool retain;
    bool bridgeLive;
    bool kept;
    const char* lastCall;
  };
  const Case cases[] = {
      {"retained on a live bridge: emptied for the next input", true, true, true, "clear"},
      {"not retained: destroyed", false, true, false, "destroySession"},
      {"after a bridge restart: its stale id dropped without a call", true, false, false, "createSession"},
  };
  for (const auto& c : cases) {
    ScriptedBridge bridge;
    ASSERT_TRUE(bridge.initialize("shared", "user", false));
    PredictionContext context(bridge);
    auto& prediction = context.predictionForTesting();
    prediction.predictionProbe = bridge.createSession();
    prediction.pendingPredictionProbeInput = "64";
    prediction.predictionComplete = true;
    prediction.predictionRevision = 3;
    prediction.predictionHead.emplace_back("你好", "ni hao", 0);
    prediction.assemblyPlans[1] = AssemblyPlan{"64", "你", {"ni"}};

    context.invalidatePrediction(c.retain, c.bridgeLive);
    EXPECT_EQ(context.prediction().predictionProbe != 0, c.kept) << c.name;
    EXPECT_EQ(bridge.calls.back(), c.lastCall) << c.name;
    EXPECT_EQ(context.prediction().pendingPredictionProbeInput.has_value(), c.kept) << c.name;
    EXPECT_FALSE(context.prediction().predictionComplete) << c.name;
    EXPECT_EQ(context.prediction().predictionRevision, -1) << c.name;
    EXPECT_TRUE(context.prediction().predictionHead.empty()) << c.name;
    EXPECT_TRUE(context.prediction().assemblyPlans.empty()) << c.name;
  }
}

}  // namespace
}  // namespace quillix
