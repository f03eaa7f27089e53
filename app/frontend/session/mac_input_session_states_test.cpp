#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/frontend/session/key_symbols.h"
#include "app/frontend/session/mac_input_session.h"
#include "testing/engine_harness.h"
#include "testing/input_session_driver.h"

namespace quillix {
namespace {

using testing::EngineHarness;
using testing::InputSessionDriver;

// Engine states that real typing does not reach, over the scripted bridge.
class InputSessionOnScriptedEngine : public ::testing::Test {
 protected:
  EngineHarness harness;
};

TEST_F(InputSessionOnScriptedEngine, AnEngineThatIsNotReadyGetsNoKey) {
  harness.bridge.refuseSessions = true;
  auto engine = harness.make();
  ASSERT_FALSE(engine->runtimeReady());
  InputSessionDriver d(engine);
  EXPECT_FALSE(d.type("ni"));
  EXPECT_FALSE(d.press("3"));
  EXPECT_FALSE(d.press(std::nullopt, testing::returnCode));
  EXPECT_EQ(harness.bridge.count("processKey"), 0u);
  EXPECT_TRUE(d.text.calls.empty());
}

TEST_F(InputSessionOnScriptedEngine, AnUnhandledKeyThatChangedTheCompositionRedrawsIt) {
  auto engine = harness.make();
  ASSERT_TRUE(engine->runtimeReady());
  InputSessionDriver d(engine);
  ASSERT_TRUE(d.type("ab"));
  harness.bridge.onKey = [this](BridgeSession id, int, int) {
    auto& session = harness.bridge.session(id);
    session.rawInput = "a";
    session.preedit = "a";
    return false;
  };
  d.text.calls.clear();
  EXPECT_FALSE(d.press("-"));
  EXPECT_EQ(d.text.markedText(), "a");
  EXPECT_EQ(std::count_if(d.text.calls.begin(), d.text.calls.end(),
                          [](const std::string& call) { return call.starts_with("setMarkedText(a,"); }),
            1);

  d.text.calls.clear();
  EXPECT_FALSE(d.press("-"));
  EXPECT_TRUE(d.text.calls.empty());
}

TEST_F(InputSessionOnScriptedEngine, ReturnOnAnEnglishCompositionGoesToTheEngine) {
  auto engine = harness.make();
  InputSessionDriver d(engine);
  d.toggleEnglish();
  ASSERT_TRUE(d.session->english());
  ASSERT_TRUE(d.type("ab"));
  ASSERT_EQ(engine->preedit(), "ab");
  d.press(std::nullopt, testing::returnCode);
  EXPECT_EQ(harness.onlySession().keys.back(), key_symbols::returnKey);
  EXPECT_EQ(d.text.text(), "ab");
}

TEST_F(InputSessionOnScriptedEngine, TheEnginesCommitIsInsertedAndTheRestStaysMarked) {
  auto engine = harness.make();
  InputSessionDriver d(engine);
  ASSERT_TRUE(d.type("ab"));
  harness.bridge.onKey = [this](BridgeSession id, int, int) {
    auto& session = harness.bridge.session(id);
    session.pendingCommit = "啊";
    session.rawInput = "b";
    session.preedit = "b";
    return true;
  };
  EXPECT_TRUE(d.press("'"));
  EXPECT_EQ(d.text.text(), "啊b");
  EXPECT_EQ(d.text.markedText(), "b");
}

TEST_F(InputSessionOnScriptedEngine, SpaceWithoutRowsCommitsTheReadableInputAndASpace) {
  auto engine = harness.make();
  InputSessionDriver d(engine);
  ASSERT_TRUE(d.type("ab"));
  EXPECT_TRUE(d.press(" ", testing::spaceCode));
  EXPECT_EQ(d.text.text(), "ab ");
  EXPECT_EQ(d.text.marked().location, imk::Range::notFound);
  EXPECT_TRUE(engine->ownContext().ends_with("ab ")) << engine->ownContext();
}

}  // namespace
}  // namespace quillix
