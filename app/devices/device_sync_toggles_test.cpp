#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/devices/device_sync_model.h"
#include "kit/relay/relay_client_error.h"
#include "testing/app/device_sync_model_fixture.h"

namespace quillix {
namespace {

using namespace std::chrono_literals;
using testing::DeviceSyncModelTest;

sync::DeviceSyncInfo sharing(bool learning, bool clipboard, bool automatic) {
  sync::DeviceSyncInfo info = DeviceSyncModel::emptySnapshot();
  info.configured = true;
  info.count = 2;
  info.learning = learning;
  info.clipboard = clipboard;
  info.automaticClipboard = automatic;
  return info;
}

sync::AutomaticClipboardSession automaticSession() { return {"S", encoding::Uuid::random(), {}, false}; }

class DeviceSyncTogglesTest : public DeviceSyncModelTest {
 public:
  // The model showing `info` from a first refresh.
  void showing(const sync::DeviceSyncInfo& info) {
    makeModel();
    session->setInfo(info);
    bool done = false;
    model->reload([&] { done = true; });
    ASSERT_TRUE(until([&] { return done; }));
    session->clearCalls();
    bridge->calls.clear();
  }
  bool saved() {
    return until([&] { return !model->savingConsent(); });
  }
};

TEST_F(DeviceSyncTogglesTest, TurningClipboardSharingOffShowsItAtOnceThenTheSessionsValues) {
  const struct {
    const char* name;
    bool saveFails;
    bool snapshotFails;
    const char* status;
  } cases[] = {
      {"saved", false, false, ""},
      {"not saved", true, false, "设置未保存，请重试"},
      {"not saved, no snapshot", true, true, "设置未保存，请重试"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Switched on, with the bridge waiting to be armed.
    showing(sharing(true, false, false));
    session->setInfo(sharing(true, true, true));
    session->setAutomaticSession(automaticSession());
    bridge->unarmedWithScope = true;
    model->setClipboardSynchronization(true);
    ASSERT_TRUE(saved());
    ASSERT_TRUE(model->automaticClipboardPreparing());
    session->clearCalls();
    bridge->calls.clear();

    // What the session reports afterwards: here it kept automatic copying on.
    const auto reported = sharing(true, false, true);
    session->setInfo(reported);
    if (c.saveFails) session->fail("setClipboardSynchronization", std::make_exception_ptr(std::runtime_error("disk")));
    if (c.snapshotFails) session->fail("info", std::make_exception_ptr(std::runtime_error("gone")));
    model->setClipboardSynchronization(false);
    EXPECT_FALSE(model->info().clipboard);
    EXPECT_FALSE(model->info().automaticClipboard);
    EXPECT_TRUE(model->info().learning);
    EXPECT_FALSE(model->automaticClipboardPreparing());
    EXPECT_TRUE(model->savingConsent());
    EXPECT_EQ(bridge->calls, std::vector<std::string>{"suspend"});
    EXPECT_TRUE(session->calls().empty());

    ASSERT_TRUE(saved());
    EXPECT_EQ(session->arguments().back(), "setClipboardSynchronization:off");
    EXPECT_EQ(model->status(), c.status);
    if (c.snapshotFails) {
      EXPECT_FALSE(model->info().clipboard);
      EXPECT_FALSE(model->info().automaticClipboard);
    } else {
      EXPECT_EQ(model->info(), reported);
    }
    // Switching off prepares nothing.
    EXPECT_EQ(bridge->calls, std::vector<std::string>{"suspend"});
    nextCase();
  }
}

TEST_F(DeviceSyncTogglesTest, TurningClipboardSharingOnPreparesTheBridgeAtOnce) {
  showing(sharing(true, false, false));
  session->setInfo(sharing(true, true, true));
  session->setAutomaticSession(automaticSession());
  bridge->unarmedWithScope = true;
  bridge->staged = AutomaticClipboardPort::Upload{"S", "copied", "d"};
  model->setClipboardSynchronization(true);
  EXPECT_TRUE(model->info().clipboard && model->info().automaticClipboard);
  ASSERT_TRUE(saved());
  EXPECT_EQ(session->names(),
            (std::vector<std::string>{"setClipboardSynchronization", "info", "automaticClipboardSession"}));
  EXPECT_EQ(bridge->calls, (std::vector<std::string>{"suspend", "prepare"}));
  EXPECT_TRUE(model->automaticClipboardPreparing());
  // What it staged waits for the next cycle.
  EXPECT_EQ(session->count("enqueueAutomaticClipboard"), 0u);
}

TEST_F(DeviceSyncTogglesTest, TheClipboardSwitchWaitsForARunningCycleAndConsentDoesNot) {
  const struct {
    const char* name;
    std::function<void(DeviceSyncModel&)> toggle;
    const char* operation;
    bool waits;
  } cases[] = {
      {"clipboard switch", [](DeviceSyncModel& m) { m.setClipboardSynchronization(false); },
       "setClipboardSynchronization", true},
      {"consent", [](DeviceSyncModel& m) { m.consent(true, false); }, "consent", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeModel();
    session->setInfo(sharing(true, true, true));
    session->block("synchronize");
    model->startBackgroundPairing();
    ASSERT_TRUE(until([&] { return session->blockedIn("synchronize"); }));
    c.toggle(*model);
    if (c.waits) {
      ASSERT_TRUE(settled(2));  // the tick and the waiting toggle
      pacer->advance(50ms);
      ASSERT_TRUE(settled(2));
      EXPECT_EQ(session->count(c.operation), 0u);
      session->release("synchronize");
      ASSERT_TRUE(settled(3));
      pacer->advance(50ms);
    }
    ASSERT_TRUE(saved());
    EXPECT_EQ(session->count(c.operation), 1u);
    EXPECT_EQ(session->blockedIn("synchronize"), !c.waits);
    nextCase();
  }
}

TEST_F(DeviceSyncTogglesTest, ConsentShowsTheChoiceAtOnceAndSavesIt) {
  const struct {
    const char* name;
    bool learning;
    bool clipboard;
    bool fails;
    std::string argument;
    std::vector<std::string> bridgeCalls;
    const char* status;
  } cases[] = {
      {"clipboard off", true, false, false, "consent:learning,-,-", {"suspend"}, ""},
      {"learning off", false, true, false, "consent:-,clipboard,-", {}, ""},
      {"refused", true, false, true, "consent:learning,-,-", {"suspend"}, "设置未保存，请重试"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    showing(sharing(true, true, true));
    bridge->preparing = true;
    const auto reported = sharing(c.learning, c.clipboard, c.clipboard);
    session->setInfo(reported);
    if (c.fails) {
      session->fail("consent", std::make_exception_ptr(RelayClientFailure(RelayClientError::httpStatus, 429)));
    }
    model->consent(c.learning, c.clipboard);
    EXPECT_EQ(model->info().learning, c.learning);
    EXPECT_EQ(model->info().clipboard, c.clipboard);
    EXPECT_EQ(model->info().automaticClipboard, c.clipboard);
    EXPECT_EQ(bridge->calls, c.bridgeCalls);
    ASSERT_TRUE(saved());
    EXPECT_EQ(session->arguments(), std::vector<std::string>{c.argument});
    EXPECT_EQ(model->info(), reported);
    EXPECT_EQ(model->status(), c.status);
    nextCase();
  }
}

TEST_F(DeviceSyncTogglesTest, TogglesWhileOtherWorkRunsAreIgnored) {
  const struct {
    const char* name;
    const char* holding;  // the blocked operation
    std::function<void(DeviceSyncModel&)> start;
    std::function<void(DeviceSyncModel&)> toggle;
  } cases[] = {
      {"clipboard switch during an action", "confirmPair",
       [](DeviceSyncModel& m) { m.run(DeviceSyncActionKind::joining, [](DeviceSyncOperations& s) { s.confirmPair(std::nullopt); }); },
       [](DeviceSyncModel& m) { m.setClipboardSynchronization(false); }},
      {"clipboard switch during consent", "consent", [](DeviceSyncModel& m) { m.consent(true, true); },
       [](DeviceSyncModel& m) { m.setClipboardSynchronization(false); }},
      {"consent during consent", "consent", [](DeviceSyncModel& m) { m.consent(true, true); },
       [](DeviceSyncModel& m) { m.consent(false, false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    showing(sharing(true, true, true));
    session->block(c.holding);
    c.start(*model);
    ASSERT_TRUE(until([&] { return session->blockedIn(c.holding); }));
    const auto shown = model->info();
    const auto bridgeCalls = bridge->calls;
    c.toggle(*model);
    EXPECT_EQ(model->info(), shown);
    EXPECT_EQ(bridge->calls, bridgeCalls);
    session->release(c.holding);
    ASSERT_TRUE(until([&] { return !model->busy() && !model->savingConsent(); }));
    EXPECT_EQ(session->count("setClipboardSynchronization"), 0u);
    EXPECT_EQ(session->count("consent"), 1u - (std::string(c.holding) == "consent" ? 0u : 1u));
    nextCase();
  }
}

}  // namespace
}  // namespace quillix
