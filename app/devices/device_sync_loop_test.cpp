#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/devices/device_sync_model.h"
#include "kit/identity/pairing/pairing_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/relay/relay_client_error.h"
#include "platform/http/http_error.h"
#include "testing/app/device_sync_model_fixture.h"

namespace quillix {
namespace {

using namespace std::chrono_literals;
using testing::DeviceSyncModelTest;

sync::DeviceSyncInfo group(bool learning, bool clipboard) {
  sync::DeviceSyncInfo info = DeviceSyncModel::emptySnapshot();
  info.configured = true;
  info.count = 2;
  info.learning = learning;
  info.clipboard = clipboard;
  return info;
}

sync::DeviceSyncInfo withTicket() {
  sync::DeviceSyncInfo info = group(true, false);
  info.ticket = QuickPairTicket{encoding::Uuid::random(), "123456", 1'800'000'300};
  return info;
}

sync::DeviceSyncInfo joining() {
  sync::DeviceSyncInfo info = DeviceSyncModel::emptySnapshot();
  info.joining = info.quickJoining = true;
  return info;
}

sync::DeviceSyncInfo owning() {
  sync::DeviceSyncInfo info = group(true, false);
  info.ownerPending = true;
  info.code = "654321";
  return info;
}

sync::AutomaticClipboardSession automaticSession(const std::string& scope) {
  return {scope, encoding::Uuid::random(), {}, false};
}

using DeviceSyncLoopTest = DeviceSyncModelTest;

TEST_F(DeviceSyncLoopTest, ASecondStartRunsNoSecondLoopNorTick) {
  makeModel();
  session->setInfo(group(false, false));
  model->startBackgroundPairing();
  model->startBackgroundPairing();
  ASSERT_TRUE(settled());
  model->startBackgroundPairing();
  advance(10);

  // One tick at the start and one per second; one cycle per 5 s pause.
  EXPECT_EQ(coordinator->ticks.size(), 11u);
  for (const auto& tick : coordinator->ticks) {
    EXPECT_TRUE(tick.fullAccess);
    EXPECT_FALSE(tick.sensitive);
  }
  EXPECT_EQ(session->count("pollPairing"), 3u);
  EXPECT_EQ(archive->passes, 3);
  EXPECT_FALSE(archive->retried);
}

TEST_F(DeviceSyncLoopTest, TheNeighboursChecksHoldWhileTheModelExists) {
  makeModel();
  session->setInfo(group(true, false));
  start();
  ASSERT_TRUE(coordinator->lastValidating && archive->lastValidating);
  EXPECT_TRUE(coordinator->lastValidating());
  EXPECT_TRUE(archive->lastValidating());
  endModel();
  EXPECT_FALSE(coordinator->lastValidating());
  EXPECT_FALSE(archive->lastValidating());
}

TEST_F(DeviceSyncLoopTest, WithoutASessionCyclesOnlyRunTheArchivePass) {
  makeModel(false);
  start();
  advance(10);
  EXPECT_EQ(archive->passes, 3);
  EXPECT_EQ(loopPauses(), (std::vector<std::chrono::nanoseconds>{5s, 5s, 5s}));
  EXPECT_EQ(model->info(), DeviceSyncModel::emptySnapshot());
  EXPECT_EQ(model->info().cloudPhase, "未迁移");
  EXPECT_EQ(model->session(), nullptr);
  EXPECT_TRUE(bridge->calls.empty());
}

TEST_F(DeviceSyncLoopTest, EveryThirdCycleSynchronisesAConfiguredGroupThatShares) {
  const struct {
    const char* name;
    sync::DeviceSyncInfo info;
    std::vector<std::size_t> synchronisedAfterCycle;  // cycles 0 to 3
  } cases[] = {
      {"learning", group(true, false), {1, 1, 1, 2}},
      {"clipboard", group(false, true), {1, 1, 1, 2}},
      {"both", group(true, true), {1, 1, 1, 2}},
      {"neither", group(false, false), {0, 0, 0, 0}},
      {"no group", [] {
         auto info = group(true, true);
         info.configured = false;
         return info;
       }(),
       {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session->setInfo(c.info);
    makeModel();
    start();
    std::vector<std::size_t> synchronised{session->count("synchronize")};
    for (int cycle = 1; cycle <= 3; ++cycle) {
      advance(5);
      synchronised.push_back(session->count("synchronize"));
    }
    EXPECT_EQ(synchronised, c.synchronisedAfterCycle);
    EXPECT_EQ(session->count("pollPairing"), 4u);
    EXPECT_EQ(model->info(), c.info);
    nextCase();
  }
}

TEST_F(DeviceSyncLoopTest, AFullCycleRunsItsStepsInOrder) {
  makeModel();
  session->setInfo(group(true, true));
  session->setAutomaticSession(automaticSession("S"));
  start();
  EXPECT_EQ(session->names(), (std::vector<std::string>{"pollPairing", "info", "automaticClipboardSession",
                                                        "synchronize", "automaticClipboardSession", "info"}));
  EXPECT_EQ(bridge->calls, (std::vector<std::string>{"prepare", "begin", "finish"}));
  ASSERT_EQ(bridge->prepared.size(), 1u);
  EXPECT_EQ(bridge->prepared[0]->scope, "S");
}

TEST_F(DeviceSyncLoopTest, APairingOnlyCycleThatStagesAClipSynchronisesToo) {
  makeModel();
  session->setInfo(group(false, true));
  session->setAutomaticSession(automaticSession("S"));
  start();
  session->clearCalls();
  bridge->calls.clear();
  bridge->staged = AutomaticClipboardPort::Upload{"S", "你好", "d1"};
  advance(5);
  EXPECT_EQ(session->names(),
            (std::vector<std::string>{"pollPairing", "info", "automaticClipboardSession", "enqueueAutomaticClipboard",
                                      "synchronize", "automaticClipboardSession", "info"}));
  EXPECT_EQ(session->arguments(), std::vector<std::string>{"enqueueAutomaticClipboard:你好@S"});
  EXPECT_EQ(bridge->calls, (std::vector<std::string>{"prepare", "queued", "begin", "finish"}));

  // Nothing staged: the next pairing-only cycle does not synchronise.
  advance(5);
  EXPECT_EQ(session->count("synchronize"), 1u);
}

TEST_F(DeviceSyncLoopTest, ThePauseFollowsThePublishedPairingState) {
  const struct {
    const char* name;
    sync::DeviceSyncInfo info;
    std::chrono::nanoseconds pause;
  } cases[] = {
      {"ticket", withTicket(), 2s},
      {"joining", joining(), 2s},
      {"owner approving", owning(), 5s},
      {"group", group(true, true), 5s},
      {"nothing", DeviceSyncModel::emptySnapshot(), 5s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session->setInfo(c.info);
    makeModel();
    start();
    const int seconds = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(c.pause).count());
    advance(seconds - 1);
    EXPECT_EQ(session->count("pollPairing"), 1u);
    advance(1);
    EXPECT_EQ(session->count("pollPairing"), 2u);
    EXPECT_EQ(loopPauses(), (std::vector<std::chrono::nanoseconds>{c.pause, c.pause}));
    nextCase();
  }
}

TEST_F(DeviceSyncLoopTest, NoCycleTouchesTheSessionWhileOtherWorkOrAnExpiredJoinHoldsIt) {
  const struct {
    const char* name;
    std::function<void(DeviceSyncLoopTest&)> hold;
    std::size_t waiting;  // workers at rest while it holds
  } cases[] = {
      {"action",
       [](DeviceSyncLoopTest& t) {
         t.session->block("confirmPair");
         t.model->run(DeviceSyncActionKind::joining, [](DeviceSyncOperations& s) { s.confirmPair(std::nullopt); });
         ASSERT_TRUE(t.until([&] { return t.session->blockedIn("confirmPair"); }));
       },
       2},
      {"consent",
       [](DeviceSyncLoopTest& t) {
         t.session->block("consent");
         t.model->consent(true, false);
         ASSERT_TRUE(t.until([&] { return t.session->blockedIn("consent"); }));
       },
       2},
      {"expired join",
       [](DeviceSyncLoopTest& t) {
         auto expired = joining();
         expired.joiningExpired = true;
         t.session->setInfo(expired);
         t.advance(2);  // one cycle publishes it
       },
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session->setInfo(joining());
    makeModel();
    start();
    c.hold(*this);
    session->clearCalls();
    advance(10, c.waiting);
    EXPECT_EQ(session->count("pollPairing"), 0u);
    EXPECT_EQ(session->count("info"), 0u);
    EXPECT_GE(archive->passes, 5);
    nextCase();
  }
}

TEST_F(DeviceSyncLoopTest, WhileLiveClipboardIsInChargeTheCycleStagesNothing) {
  makeModel();
  coordinator->active = true;
  session->setInfo(group(false, true));
  session->setAutomaticSession(automaticSession("S"));
  bridge->staged = AutomaticClipboardPort::Upload{"S", "copied", "d"};
  start();
  EXPECT_EQ(session->count("synchronize"), 1u);
  EXPECT_EQ(session->count("enqueueAutomaticClipboard"), 0u);
  EXPECT_EQ(bridge->calls, std::vector<std::string>{"abandonPass"});
}

TEST_F(DeviceSyncLoopTest, LiveClipboardTakingOverDuringTheRoundAbandonsThePass) {
  makeModel();
  session->setInfo(group(false, true));
  session->setAutomaticSession(automaticSession("S"));
  session->block("synchronize");
  model->startBackgroundPairing();
  ASSERT_TRUE(until([&] { return session->blockedIn("synchronize"); }));
  coordinator->active = true;
  session->release("synchronize");
  ASSERT_TRUE(settled());
  EXPECT_EQ(bridge->calls, (std::vector<std::string>{"prepare", "begin", "abandonPass"}));
}

TEST_F(DeviceSyncLoopTest, TheRoundsEndHandsTheBridgeWhatArrived) {
  makeModel();
  clock.setWallTime(1'800'000'000.75);
  session->setInfo(group(false, true));
  session->setAutomaticSession(automaticSession("S"));
  session->setResult({1, 3});
  bridge->unarmedWithScope = true;
  start();
  ASSERT_EQ(bridge->finishes.size(), 1u);
  const auto& finish = bridge->finishes[0];
  EXPECT_EQ(finish.received, 3);
  EXPECT_EQ(finish.now, 1'800'000'000u);
  ASSERT_TRUE(finish.session);
  EXPECT_EQ(finish.session->scope, "S");
  EXPECT_TRUE(model->automaticClipboardPreparing());
  // Once live clipboard is in charge, no received clip may be written.
  EXPECT_TRUE(finish.validating());
  coordinator->active = true;
  EXPECT_FALSE(finish.validating());
}

TEST_F(DeviceSyncLoopTest, AnUnchangedSnapshotIsNotAnnouncedAgain) {
  makeModel();
  session->setInfo(group(true, false));
  start();
  const int first = announcements;
  EXPECT_GE(first, 1);
  advance(10);
  EXPECT_EQ(announcements, first);

  auto changed = group(true, false);
  changed.count = 3;
  session->setInfo(changed);
  advance(5);
  EXPECT_EQ(announcements, first + 1);
  EXPECT_EQ(model->info(), changed);
}

TEST_F(DeviceSyncLoopTest, CycleFailuresReachTheStatusLineOnlyWhilePairing) {
  const auto network = [](http::HttpError error) { return std::make_exception_ptr(http::HttpFailure(error, 7)); };
  const auto relay = [](int status) {
    return std::make_exception_ptr(RelayClientFailure(RelayClientError::httpStatus, status));
  };
  const struct {
    const char* name;
    sync::DeviceSyncInfo info;
    const char* failing;
    std::exception_ptr failure;
    const char* status;
  } cases[] = {
      {"ordinary round", group(true, true), "synchronize", network(http::HttpError::couldNotConnect), ""},
      {"ordinary pairing step", group(true, true), "pollPairing", relay(500), ""},
      {"joining, no connection", joining(), "pollPairing", network(http::HttpError::couldNotConnect),
       "暂时无法连接服务器，将自动重试"},
      {"joining, time-out", joining(), "pollPairing", network(http::HttpError::timedOut), "连接服务器超时，将自动重试"},
      {"joining, expired", joining(), "pollPairing", std::make_exception_ptr(Failure(PairingError::expired)),
       "连接已超时，请重新扫码或输入新的接入码"},
      {"approving, 409", owning(), "pollPairing", relay(409), "设备组正在更新，将自动重试"},
      {"approving, 500", owning(), "synchronize", relay(500), "配对暂未完成，将自动重试；也可重新生成接入码"},
      {"ticket, 409", withTicket(), "automaticClipboardSession", relay(409), "设备组正在更新，将自动重试"},
      {"ticket, snapshot", withTicket(), "info", std::make_exception_ptr(Failure(ReplicaStoreError::corrupt)),
       "配对暂未完成，将自动重试；也可重新生成接入码"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session->setInfo(c.info);
    makeModel();
    start();
    session->fail(c.failing, c.failure);
    advance(15);  // a full cycle among them
    EXPECT_EQ(model->status(), c.status);
    // The snapshot before the failure stays shown.
    EXPECT_EQ(model->info(), c.info);

    // The next cycle that completes clears the line.
    session->succeed(c.failing);
    advance(5);
    EXPECT_EQ(model->status(), "");
    nextCase();
  }
}

TEST_F(DeviceSyncLoopTest, AnActionsTextStaysUntilACycleCompletes) {
  makeModel();
  session->setInfo(group(true, false));
  start();
  session->fail("makeQuickInvitation", std::make_exception_ptr(Failure(ReplicaStoreError::quota)));
  model->run(DeviceSyncActionKind::invitation, [](DeviceSyncOperations& s) { s.makeQuickInvitation(); });
  ASSERT_TRUE(until([&] { return !model->busy(); }));
  EXPECT_EQ(model->status(), "本机存储已达上限，现有数据已保留");

  // An ordinary failing cycle says nothing and leaves the text.
  session->fail("pollPairing", std::make_exception_ptr(std::runtime_error("offline")), 1);
  advance(5);
  EXPECT_EQ(model->status(), "本机存储已达上限，现有数据已保留");
  advance(5);
  EXPECT_EQ(model->status(), "");
}

// A failure of background synchronisation that lasts three rounds is told,
// and stays told until a round synchronises: pairing-only cycles that
// complete meanwhile do not clear it.
TEST_F(DeviceSyncLoopTest, ASyncFailureThatLastsThreeRoundsStaysUntilARoundSynchronises) {
  const struct {
    const char* name;
    std::exception_ptr failure;
    const char* status;
  } cases[] = {
      {"no connection", std::make_exception_ptr(http::HttpFailure(http::HttpError::couldNotConnect, 7)),
       "暂时无法连接服务器，将自动重试"},
      {"relay fault", std::make_exception_ptr(RelayClientFailure(RelayClientError::httpStatus, 500)),
       "同步暂未完成，将自动重试"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session->setInfo(group(true, true));
    makeModel();
    start();
    session->fail("synchronize", c.failure);
    advance(30);  // two failed rounds
    EXPECT_EQ(model->status(), "");
    advance(15);
    EXPECT_EQ(model->status(), c.status);
    advance(5);  // a pairing-only cycle completes
    EXPECT_EQ(model->status(), c.status);

    session->succeed("synchronize");
    advance(5);
    EXPECT_EQ(model->status(), c.status);
    advance(5);  // the next full round synchronises
    EXPECT_EQ(model->status(), "");
    nextCase();
  }
}

TEST_F(DeviceSyncLoopTest, ClipsThatCouldNotBeOpenedAreToldOnceUntilTheUserActs) {
  session->setInfo(group(true, true));
  makeModel();
  start();
  coordinator->unopenedNotice = true;
  advance(1);
  EXPECT_EQ(model->status(), "有共享的剪贴内容无法打开，已跳过");
  advance(15);  // completed cycles, full and pairing-only
  EXPECT_EQ(model->status(), "有共享的剪贴内容无法打开，已跳过");
  bool reloaded = false;
  model->reload([&] { reloaded = true; });
  ASSERT_TRUE(until([&] { return reloaded; }));
  EXPECT_EQ(model->status(), "有共享的剪贴内容无法打开，已跳过") << "opening the page does not clear it";
  model->run(DeviceSyncActionKind::synchronization, [](DeviceSyncOperations& s) { s.synchronize(); });
  ASSERT_TRUE(until([&] { return !model->busy(); }));
  EXPECT_EQ(model->status(), "");
  advance(5);
  EXPECT_EQ(model->status(), "") << "told once";
}

}  // namespace
}  // namespace quillix
