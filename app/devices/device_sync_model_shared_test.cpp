#include "app/devices/device_sync_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/dispatch/main_queue.h"
#include "platform/paths/paths.h"
#include "testing/app/recording_device_sync_ports.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

TEST(DeviceSyncModelShared, HoldsTheProcessSession) {
  testing::TemporaryHome home;
  DeviceSyncModel& model = DeviceSyncModel::shared();
  EXPECT_EQ(&model, &DeviceSyncModel::shared());
  EXPECT_NE(model.session(), nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(paths::storageFolder() / "SyncClient"));
  EXPECT_EQ(model.info(), DeviceSyncModel::emptySnapshot());
}

// The process makes its one model at the first call, in the home of that
// moment; this case needs it made where the session cannot be, so it runs in
// a process of its own whatever ran before it.
TEST(DeviceSyncModelShared, WithoutASessionEveryOperationReturnsAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testing::TemporaryHome home;
        // The session cannot make its folder where a file stands.
        std::filesystem::create_directories(paths::storageFolder().parent_path());
        std::ofstream(paths::storageFolder()) << "not a folder";

        DeviceSyncModel& model = DeviceSyncModel::shared();
        EXPECT_EQ(model.session(), nullptr);
        int announced = 0;
        const auto token = model.observe([&] { ++announced; });
        bool ran = false;
        model.run(DeviceSyncActionKind::refresh, [&](DeviceSyncOperations&) { ran = true; });
        model.setCloudLearning(true);
        model.setClipboardSynchronization(true);
        model.consent(true, true);
        bool reloaded = false;
        model.reload([&] { reloaded = true; });
        EXPECT_TRUE(reloaded);
        EXPECT_FALSE(ran);
        EXPECT_FALSE(model.busy());
        EXPECT_FALSE(model.savingConsent());
        EXPECT_EQ(model.info(), DeviceSyncModel::emptySnapshot());
        EXPECT_EQ(announced, 0);
        model.removeObserver(token);
        // The model's workers run until the process ends: no exit handlers.
        std::fflush(nullptr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(DeviceSyncModelShared, ItsLoopRunsTheArchivePassHandedToIt) {
  testing::TemporaryHome home;
  std::filesystem::create_directories(paths::storageFolder().parent_path());
  std::ofstream(paths::storageFolder()) << "not a folder";
  const auto pass = std::make_shared<testing::RecordingArchivePass>();
  DeviceSyncModel::setArchivePass(pass);
  DeviceSyncModel::shared().startBackgroundPairing();
  EXPECT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return pass->passes > 0; }, std::chrono::seconds(60)));
  EXPECT_FALSE(pass->retried);
}

}  // namespace
}  // namespace quillix
