#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "app/engine/native_engine.h"
#include "platform/dispatch/main_queue.h"
#include "testing/engine_harness.h"

namespace quillix {
namespace {

using testing::EngineHarness;

constexpr const char* nextEpoch = "0F0E0D0C-0B0A-4908-8706-050403020100";

void rewriteEpoch(const std::filesystem::path& storage, const std::string& text) {
  std::filesystem::create_directories(storage);
  std::ofstream(storage / "privacy-reset-generation-v1.txt", std::ios::binary | std::ios::trunc) << text;
}

void drainMainQueue() { dispatch::MainQueue::shared().drain(); }

TEST(NativeEngineBarrier, AnEpochChangeRestartsTheBridgeOnceAndEveryEngineInPlaceWithItsModes) {
  EngineHarness harness;
  auto first = harness.make();
  auto second = harness.make();
  ASSERT_TRUE(first->privacy(true));
  ASSERT_EQ(second->switchToEnglish(true), "");
  ASSERT_TRUE(second->englishInput());
  const auto firstGate = first->learningCheckpointGate().mutation;
  const auto firstRevision = first->revision();
  harness.bridge.calls.clear();

  rewriteEpoch(harness.storage, nextEpoch);
  first->key('a', 0);
  EXPECT_EQ(harness.bridge.count("finalize"), 1u);
  EXPECT_EQ(harness.bridge.count("initialize"), 1u);
  EXPECT_TRUE(first->isUsable());
  EXPECT_EQ(first->personalEpoch(), nextEpoch);
  EXPECT_EQ(NativeEngine::startRecord().initializedEpoch, nextEpoch);
  EXPECT_GT(first->learningCheckpointGate().mutation, firstGate);
  EXPECT_GT(first->revision(), firstRevision);
  EXPECT_EQ(harness.glyphCachesCleared, 1);
  // The finalise dropped the sessions; the stale ids are not destroyed.
  EXPECT_EQ(harness.bridge.count("destroySession"), 0u);
  ASSERT_EQ(harness.bridge.sessions.size(), 1u);
  const auto& restarted = harness.onlySession();
  EXPECT_TRUE(restarted.privateMode);
  EXPECT_FALSE(restarted.asciiMode);
  EXPECT_EQ(restarted.rawInput, "a");

  // The second engine is not usable until its own barrier runs.
  EXPECT_FALSE(second->isUsable());
  EXPECT_EQ(second->rawInput(), "");
  second->key('b', 0);
  EXPECT_EQ(harness.bridge.count("finalize"), 1u);
  EXPECT_EQ(harness.bridge.count("initialize"), 1u);
  EXPECT_TRUE(second->isUsable());
  ASSERT_EQ(harness.bridge.sessions.size(), 2u);
  const auto& secondSession = harness.bridge.sessions.rbegin()->second;
  EXPECT_TRUE(secondSession.asciiMode);
  EXPECT_FALSE(secondSession.privateMode);
  EXPECT_TRUE(second->englishInput());
  // Each restart opened the coordination of the new epoch.
  EXPECT_EQ(harness.coordinations.made.size(), 4u);
}

TEST(NativeEngineBarrier, ARestartThatFailsLeavesTheEngineUnusable) {
  EngineHarness harness;
  auto engine = harness.make();
  rewriteEpoch(harness.storage, nextEpoch);
  harness.bridge.refuseInitialize = true;
  EXPECT_FALSE(engine->key('a', 0).handled);
  EXPECT_FALSE(engine->runtimeReady());
  EXPECT_FALSE(engine->isUsable());
  // The next operation tries no second restart under the same epoch.
  harness.bridge.refuseInitialize = false;
  engine->clear();
  EXPECT_FALSE(engine->isUsable());
}

TEST(NativeEngineBarrier, AnObservedResetRestartsAReadyEngineAndLeavesAFinishedOneFinished) {
  EngineHarness harness;
  auto ready = harness.make();
  auto finished = harness.make();
  finished->finish();
  EXPECT_EQ(harness.bridge.count("destroySession"), 1u);
  EXPECT_FALSE(finished->isUsable());
  harness.bridge.calls.clear();

  rewriteEpoch(harness.storage, nextEpoch);
  harness.reset.announce();
  // The observer only posts; the work runs on the main queue.
  EXPECT_EQ(harness.bridge.count("finalize"), 0u);
  drainMainQueue();

  EXPECT_EQ(harness.bridge.count("finalize"), 1u);
  EXPECT_EQ(harness.bridge.count("createSession"), 2u);
  EXPECT_TRUE(ready->isUsable());
  EXPECT_EQ(ready->personalEpoch(), nextEpoch);
  // Restarted by the barrier, then finished again under the new epoch.
  EXPECT_FALSE(finished->isUsable());
  EXPECT_EQ(finished->personalEpoch(), nextEpoch);
  EXPECT_EQ(harness.bridge.count("destroySession"), 1u);
  EXPECT_EQ(harness.bridge.sessions.size(), 1u);
}

TEST(NativeEngineBarrier, AnEngineGoneBeforeItsQueuedResetWorkRunsIsLeftAlone) {
  EngineHarness harness;
  auto engine = harness.make();
  EXPECT_EQ(harness.reset.observerCount(), 1u);
  rewriteEpoch(harness.storage, nextEpoch);
  harness.reset.announce();
  engine.reset();
  EXPECT_EQ(harness.reset.observerCount(), 0u);
  EXPECT_EQ(harness.bridge.count("destroySession"), 1u);
  harness.bridge.calls.clear();
  drainMainQueue();
  EXPECT_TRUE(harness.bridge.calls.empty());
}

TEST(NativeEngineBarrier, FinishingAfterAnotherEngineRestartedTheBridgeDestroysNoStaleSession) {
  EngineHarness harness;
  auto first = harness.make();
  auto second = harness.make();
  rewriteEpoch(harness.storage, nextEpoch);
  first->key('a', 0);
  harness.bridge.calls.clear();
  second->finish();
  EXPECT_EQ(harness.bridge.count("destroySession"), 0u);
  second.reset();
  EXPECT_EQ(harness.bridge.count("destroySession"), 0u);
  EXPECT_EQ(harness.bridge.sessions.size(), 1u);
}

TEST(NativeEngineBarrier, TheUnchangedEpochPassesWithoutTouchingTheBridgeSetUp) {
  EngineHarness harness;
  auto engine = harness.make();
  harness.bridge.calls.clear();
  engine->key('a', 0);
  engine->clear();
  EXPECT_EQ(harness.bridge.count("finalize"), 0u);
  EXPECT_EQ(harness.bridge.count("initialize"), 0u);
  EXPECT_EQ(harness.glyphCachesCleared, 0);
}

}  // namespace
}  // namespace quillix
