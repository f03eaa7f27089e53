#include "app/entry/migration_mode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <stdexcept>

#include "app/devices/process_device_sync.h"
#include "app/sync/entry_device_sync_session.h"
#include "testing/cloud_session_fixture.h"
#include "testing/temporary_home.h"

namespace quillix::entry {
namespace {

enum class Step { none, create, enable, synchronize, info };

// A session that fails at one step and records the steps it ran.
struct FakeSession final : DeviceSyncSession {
  Step failing;
  std::vector<Step>* ran;
  bool completed = true;
  void enableCloudLearningMigration() override { step(Step::enable); }
  bool cloudPassCompleted() override { return completed; }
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

TEST(MigrationMode, APassThatDidNotCompleteGivesTheFailureAndNoReport) {
  std::vector<Step> ran;
  std::ostringstream out;
  std::ostringstream err;
  const int status = runMigration(
      [&] {
        auto session = std::make_unique<FakeSession>(Step::none, &ran);
        session->completed = false;
        return session;
      },
      out, err);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "Cloud migration failed; existing learning remains available\n");
}

// The process entry over a real session whose cloud pass fails at the
// service: the phase says "迁移待重试", and the exit says it failed.
class MigrationOverTheService : public testing::CloudSessionTest {};

TEST_F(MigrationOverTheService, AFailedPassExitsWithTheFailureCode) {
  joinCloud();
  // Switching on asks for the status once; the pass's own status answer is spoiled.
  std::atomic<int> statusAnswers = 0;
  cloud.tamper([&](json::Value& envelope) {
    if (envelope["operation"] == 1 && ++statusAnswers == 2) envelope["result"] = "spoiled";
  });
  std::ostringstream out;
  std::ostringstream err;
  const int status = runMigration(
      [&]() -> std::unique_ptr<DeviceSyncSession> {
        openCloud();
        return std::make_unique<EntryDeviceSyncSession>(std::shared_ptr<sync::DeviceSyncSession>(std::move(session)));
      },
      out, err);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "Cloud migration failed; existing learning remains available\n");

  // The same road with the service answering well reports and exits 0.
  ASSERT_EQ(statusAnswers, 2);
  cloud.tamper([](json::Value&) {});
  at(kNow + 120);
  std::ostringstream report;
  EXPECT_EQ(runMigration(
                [&]() -> std::unique_ptr<DeviceSyncSession> {
                  openCloud();
                  return std::make_unique<EntryDeviceSyncSession>(
                      std::shared_ptr<sync::DeviceSyncSession>(std::move(session)));
                },
                report, err),
            0);
  EXPECT_NE(report.str().find("\"enabled\":true"), std::string::npos) << report.str();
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
