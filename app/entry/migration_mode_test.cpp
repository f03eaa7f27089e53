#include "app/entry/migration_mode.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "app/devices/process_device_sync.h"
#include "testing/temporary_home.h"

namespace quillix::entry {
namespace {

enum class Step { none, create, enable, synchronize, info };

// A session that fails at one step and records the steps it ran.
struct FakeSession final : DeviceSyncSession {
  Step failing;
  std::vector<Step>* ran;
  void enableCloudLearningMigration() override { step(Step::enable); }
  void synchronize() override { step(Step::synchronize); }
  DeviceSyncInfo info() override {
    step(Step::info);
    return {true, "seeded"};
  }
  void step(Step s) {
    ran->push_back(s);
    if (s == failing) throw std::runtime_error("step failed");
  }
  FakeSession(Step f, std::vector<Step>* r) : failing(f), ran(r) {}
};

TEST(MigrationMode, EveryFailingStepGivesTheOneMessageAndNoReport) {
  for (const Step failing : {Step::create, Step::enable, Step::synchronize, Step::info}) {
    std::vector<Step> ran;
    std::ostringstream out;
    std::ostringstream err;
    const int status = runMigration(
        [&]() -> std::unique_ptr<DeviceSyncSession> {
          if (failing == Step::create) throw std::runtime_error("no session");
          return std::make_unique<FakeSession>(failing, &ran);
        },
        out, err);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "Cloud migration failed; existing learning remains available\n");
    if (failing != Step::create) {
      EXPECT_EQ(ran.back(), failing);
    }
  }
}

TEST(MigrationMode, ASuccessfulMigrationPrintsTheSortedReport) {
  std::vector<Step> ran;
  std::ostringstream out;
  std::ostringstream err;
  const int status =
      runMigration([&] { return std::make_unique<FakeSession>(Step::none, &ran); }, out, err);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.str(), "{\"enabled\":true,\"phase\":\"seeded\"}\n");
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(ran, (std::vector<Step>{Step::enable, Step::synchronize, Step::info}));
}

TEST(MigrationMode, TheProcessSessionCannotSwitchCloudLearningOnYet) {
  testing::TemporaryHome home;
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(runMigration(makeDeviceSyncSession, out, err), 3);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace quillix::entry
