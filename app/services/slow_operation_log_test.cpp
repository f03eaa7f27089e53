#include "app/services/slow_operation_log.h"

#include <gtest/gtest.h>

#include <limits>

#include "testing/log_capture.h"
#include "testing/manual_clock.h"

namespace quillix {
namespace {

using Phase = KeyboardRuntimeDiagnostics::Phase;

class SlowOperations : public ::testing::Test {
 protected:
  // One report of `phase` that started at `started` and ends at `now`.
  void report(Phase phase, double started, double now) {
    clock.setUptime(now);
    log.record(phase, started);
  }
  std::size_t entries() const { return capture.entries().size(); }

  testing::LogCapture capture;
  testing::ManualClock clock;
  SlowOperationLog log{clock, logging::Logger(QUILLIX_APP_ID_PREFIX ".keyboard", "slow-operation")};
};

TEST_F(SlowOperations, OnlyOperationsOfAtLeast32MillisecondsAreLogged) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    double started;
    double now;
    bool logged;
  };
  const Case cases[] = {
      {0, 0.0319, false},
      {0, 0.032, true},
      {0, 100, true},
      {10, 9.99, false},  // started after now
      {nan, 1, false},
      {-infinity, 1, false},
      {0, infinity, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.started) + " to " + ::testing::PrintToString(c.now));
    SlowOperationLog fresh(clock, logging::Logger("org.example", "slow-operation"));
    std::size_t before = entries();
    clock.setUptime(c.now);
    fresh.record(Phase::candidateBatchSlow, c.started);
    EXPECT_EQ(entries() - before, c.logged ? 1u : 0u);
  }
}

TEST_F(SlowOperations, EachPhaseIsLoggedAtMostOnceInFiveSeconds) {
  report(Phase::candidateBatchSlow, 9.9, 10.0);
  report(Phase::nativeBatchSlow, 11.9, 12.0);
  report(Phase::candidateBatchSlow, 14.8, 14.9);
  EXPECT_EQ(entries(), 2u);
  report(Phase::candidateBatchSlow, 14.9, 15.0);
  // A dropped report does not move the phase's quiet period.
  report(Phase::nativeBatchSlow, 16.9, 17.0);
  report(Phase::candidateBatchSlow, 19.9, 19.95);
  std::vector<logging::LogEntry> logged = capture.entries();
  ASSERT_EQ(logged.size(), 4u);
  EXPECT_TRUE(logged[0].text.starts_with("operation=candidateBatchSlow "));
  EXPECT_TRUE(logged[1].text.starts_with("operation=nativeBatchSlow "));
  EXPECT_TRUE(logged[2].text.starts_with("operation=candidateBatchSlow "));
  EXPECT_TRUE(logged[3].text.starts_with("operation=nativeBatchSlow "));
}

TEST_F(SlowOperations, TheEntryNamesThePhaseTheDurationAndBothClocks) {
  clock.setWallTime(1766000000.25);
  report(Phase::candidateBatchSlow, 10.0, 10.04);
  EXPECT_EQ(capture.entries(),
            (std::vector<logging::LogEntry>{{
                QUILLIX_APP_ID_PREFIX ".keyboard",
                "slow-operation",
                logging::LogLevel::defaultLevel,
                "operation=candidateBatchSlow elapsed_ms=40.000000 uptime_ms=10040.000000 wall_ms=1766000000250.000000",
            }}));
}

TEST_F(SlowOperations, NothingIsWrittenWhileTheDefaultLevelIsDisabled) {
  capture.setEnabled(false);
  report(Phase::checkpointSlow, 0, 1);
  EXPECT_EQ(entries(), 0u);
}

TEST_F(SlowOperations, TheProcessWideLogUsesTheSystemClockAndTheKeyboardSubsystem) {
  KeyboardRuntimeDiagnostics::recordSlow(Phase::clipboardReadSlow, Clock::system().uptime() - 1);
  KeyboardRuntimeDiagnostics::recordSlow(Phase::clipboardWriteSlow, Clock::system().uptime());
  std::vector<logging::LogEntry> logged = capture.entries();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].subsystem, QUILLIX_APP_ID_PREFIX ".keyboard");
  EXPECT_EQ(logged[0].category, "slow-operation");
  EXPECT_TRUE(logged[0].text.starts_with("operation=clipboardReadSlow elapsed_ms=100")) << logged[0].text;
}

}  // namespace
}  // namespace quillix
