#include <gtest/gtest.h>

#include <chrono>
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

sync::DeviceSyncInfo group(std::int64_t count) {
  sync::DeviceSyncInfo info = DeviceSyncModel::emptySnapshot();
  info.configured = info.learning = true;
  info.count = count;
  return info;
}

void synchronizeNow(DeviceSyncOperations& session) { session.synchronize(); }
void confirmPair(DeviceSyncOperations& session) { session.confirmPair(std::nullopt); }

class DeviceSyncActionsTest : public DeviceSyncModelTest {
 public:
  bool idle() {
    return until([&] { return !model->busy(); });
  }
};

TEST_F(DeviceSyncActionsTest, ASecondPressWhileTheFirstRunsIsDropped) {
  makeModel();
  session->setInfo(group(2));
  model->run(DeviceSyncActionKind::synchronization, synchronizeNow);
  model->run(DeviceSyncActionKind::synchronization, synchronizeNow);
  EXPECT_TRUE(model->busy());
  ASSERT_TRUE(idle());
  EXPECT_EQ(session->count("synchronize"), 1u);
  EXPECT_EQ(session->names(), (std::vector<std::string>{"synchronize", "info"}));
  EXPECT_EQ(model->info(), group(2));
  // Once it has ended, the next press runs.
  model->run(DeviceSyncActionKind::synchronization, synchronizeNow);
  ASSERT_TRUE(idle());
  EXPECT_EQ(session->count("synchronize"), 2u);
}

TEST_F(DeviceSyncActionsTest, AnActionPressedDuringACycleStartsAfterIt) {
  makeModel();
  session->setInfo(group(2));
  session->block("synchronize");
  model->startBackgroundPairing();
  ASSERT_TRUE(until([&] { return session->blockedIn("synchronize"); }));
  model->run(DeviceSyncActionKind::joining, confirmPair);
  // The tick and the waiting action rest in their pauses; the loop is in its round.
  ASSERT_TRUE(settled(2));
  for (int step = 0; step < 3; ++step) {
    pacer->advance(50ms);
    ASSERT_TRUE(settled(2));
  }
  EXPECT_EQ(session->count("confirmPair"), 0u);

  session->release("synchronize");
  ASSERT_TRUE(settled(3));
  pacer->advance(50ms);
  ASSERT_TRUE(idle());
  const auto names = session->names();
  ASSERT_EQ(names.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(names.begin() + 4, names.end()),
            (std::vector<std::string>{"automaticClipboardSession", "info", "confirmPair", "info"}));
}

TEST_F(DeviceSyncActionsTest, ASuccessPublishesTheSnapshotEvenWhenEqualAndClearsTheLine) {
  makeModel();
  session->setInfo(group(2));
  session->fail("confirmPair", std::make_exception_ptr(RelayClientFailure(RelayClientError::httpStatus, 429)), 1);
  model->run(DeviceSyncActionKind::joining, confirmPair);
  ASSERT_TRUE(idle());
  EXPECT_EQ(model->status(), "尝试过于频繁，请稍后重试");

  const int before = announcements;
  model->run(DeviceSyncActionKind::joining, confirmPair);
  ASSERT_TRUE(idle());
  EXPECT_EQ(model->status(), "");
  // Busy on and off, the line, and the equal snapshot published again.
  EXPECT_EQ(announcements, before + 2);

  model->run(DeviceSyncActionKind::synchronization, synchronizeNow);
  ASSERT_TRUE(idle());
  EXPECT_EQ(announcements, before + 4);
}

TEST_F(DeviceSyncActionsTest, AFailureShowsItsTextAndTheSessionsSnapshot) {
  const auto relay = [](int status) {
    return std::make_exception_ptr(RelayClientFailure(RelayClientError::httpStatus, status));
  };
  const struct {
    const char* name;
    std::exception_ptr failure;
    bool snapshotFails;
    const char* status;
  } cases[] = {
      {"used code", relay(404), false, "接入码无效或已使用，请重新生成"},
      {"refused", relay(403), false, "接入码无效或已使用，请重新生成"},
      {"too often", relay(429), false, "尝试过于频繁，请稍后重试"},
      {"relay fault", relay(500), false, "连接失败，可重试"},
      {"full store", std::make_exception_ptr(Failure(ReplicaStoreError::quota)), false,
       "本机存储已达上限，现有数据已保留"},
      {"sharing off", std::make_exception_ptr(Failure(ReplicaStoreError::sharingDisabled)), false,
       "共享已关闭，操作未执行"},
      {"expired invitation", std::make_exception_ptr(Failure(PairingError::expired)), false,
       "邀请已过期，请重新发送加入请求"},
      {"network", std::make_exception_ptr(http::HttpFailure(http::HttpError::couldNotConnect, 7)), false,
       "无法连接服务器，请检查服务器地址和网络后重试"},
      {"snapshot fails too", relay(429), true, "尝试过于频繁，请稍后重试"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeModel();
    // A text an earlier action left.
    session->fail("retryJoining", std::make_exception_ptr(std::runtime_error("x")), 1);
    model->run(DeviceSyncActionKind::joining, [](DeviceSyncOperations& s) { s.retryJoining(); });
    ASSERT_TRUE(idle());
    ASSERT_EQ(model->status(), "操作未完成，数据已保留，可重试");

    const sync::DeviceSyncInfo before = model->info();
    session->setInfo(group(3));
    session->fail("joinQuick", c.failure);
    if (c.snapshotFails) session->fail("info", c.failure);
    model->run(DeviceSyncActionKind::joining, [](DeviceSyncOperations& s) { s.joinQuick("123456", "https://relay.example"); });
    ASSERT_TRUE(idle());
    EXPECT_EQ(model->status(), c.status);
    // Without a fresh snapshot the old one stays.
    EXPECT_EQ(model->info(), c.snapshotFails ? before : group(3));
    EXPECT_EQ(session->arguments().back(), "joinQuick:123456@https://relay.example");
    nextCase();
  }
}

// A relay's refusal names the action that met it, not a used access code.
TEST_F(DeviceSyncActionsTest, ARefusalSaysWhichActionItStopped) {
  const struct {
    DeviceSyncActionKind kind;
    const char* status;
  } cases[] = {
      {DeviceSyncActionKind::joining, "接入码无效或已使用，请重新生成"},
      {DeviceSyncActionKind::groupCreation, "服务器拒绝建立设备组，请检查服务器地址"},
      {DeviceSyncActionKind::invitation, "服务器拒绝了邀请，请确认本机仍可管理设备组"},
      {DeviceSyncActionKind::synchronization, "服务器拒绝同步，请确认本机仍在设备组中"},
      {DeviceSyncActionKind::removal, "未能移除该设备，请确认本机仍可管理设备组"},
      {DeviceSyncActionKind::leaving, "服务器拒绝退出请求，本机资料未清除，可重试"},
      {DeviceSyncActionKind::cloudLearning, "服务器拒绝按组优化词频，可稍后重试"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    makeModel();
    for (const int status : {403, 404}) {
      session->fail("synchronize", std::make_exception_ptr(RelayClientFailure(RelayClientError::httpStatus, status)),
                    1);
      model->run(c.kind, synchronizeNow);
      ASSERT_TRUE(idle());
      EXPECT_EQ(model->status(), c.status);
    }
    nextCase();
  }
}

TEST_F(DeviceSyncActionsTest, ReloadRefreshesUnlessAnActionRuns) {
  makeModel();
  session->setInfo(group(2));
  session->block("confirmPair");
  model->run(DeviceSyncActionKind::joining, confirmPair);
  ASSERT_TRUE(until([&] { return session->blockedIn("confirmPair"); }));
  bool done = false;
  model->reload([&] { done = true; });
  EXPECT_TRUE(done);
  session->release("confirmPair");
  ASSERT_TRUE(idle());
  EXPECT_EQ(session->names(), (std::vector<std::string>{"confirmPair", "info"}));
}

TEST_F(DeviceSyncActionsTest, ReloadDoesNotWaitForACycleAndClearsItsText) {
  makeModel();
  sync::DeviceSyncInfo joining = DeviceSyncModel::emptySnapshot();
  joining.joining = true;
  session->setInfo(joining);
  start();
  session->fail("pollPairing", std::make_exception_ptr(Failure(PairingError::malformed)), 1);
  advance(2);
  ASSERT_EQ(model->status(), "配对暂未完成，将自动重试；也可重新生成接入码");

  session->block("pollPairing");
  advance(2, 1);
  ASSERT_TRUE(until([&] { return session->blockedIn("pollPairing"); }));
  bool done = false;
  sync::DeviceSyncInfo joined = joining;
  joined.code = "246810";
  session->setInfo(joined);
  model->reload([&] { done = true; });
  ASSERT_TRUE(until([&] { return done; }));
  EXPECT_TRUE(session->blockedIn("pollPairing"));
  EXPECT_EQ(model->status(), "");
  EXPECT_EQ(model->info(), joined);
  EXPECT_FALSE(model->busy());
}

TEST_F(DeviceSyncActionsTest, CloudLearningGoesThroughTheActionRunner) {
  const struct {
    const char* name;
    bool enabled;
    const char* operation;
    std::exception_ptr failure;
    const char* status;
  } cases[] = {
      {"on", true, "enableCloudLearningMigration", nullptr, ""},
      {"off", false, "disableCloudLearningMigration", nullptr, ""},
      {"on, refused", true, "enableCloudLearningMigration",
       std::make_exception_ptr(RelayClientFailure(RelayClientError::httpStatus, 429)), "尝试过于频繁，请稍后重试"},
      {"off, not saved", false, "disableCloudLearningMigration", std::make_exception_ptr(std::runtime_error("disk")),
       "操作未完成，数据已保留，可重试"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeModel();
    auto cloud = group(2);
    cloud.cloudLearning = c.enabled;
    cloud.cloudPhase = "待同步";
    session->setInfo(cloud);
    if (c.failure) session->fail(c.operation, c.failure);
    const sync::DeviceSyncInfo shown = model->info();
    model->setCloudLearning(c.enabled);
    // No change is shown before the session has answered.
    EXPECT_EQ(model->info(), shown);
    EXPECT_TRUE(model->busy());
    ASSERT_TRUE(idle());
    EXPECT_EQ(session->names(), (std::vector<std::string>{c.operation, "info"}));
    EXPECT_EQ(model->status(), c.status);
    EXPECT_EQ(model->info(), cloud);
    nextCase();
  }
}

}  // namespace
}  // namespace quillix
