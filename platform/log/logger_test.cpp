#include "platform/log/logger.h"

#include <syslog.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/log/system_log.h"
#include "testing/child_process.h"
#include "testing/log_capture.h"
#include "testing/temporary_home.h"

namespace quillix::logging {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Logger, EntriesReachTheInstalledSinkWithTheirOrigin) {
  testing::LogCapture capture;
  Logger logger(QUILLIX_APP_ID_PREFIX ".keyboard", "slow-operation");
  EXPECT_TRUE(logger.isEnabled(LogLevel::defaultLevel));
  logger.write(LogLevel::defaultLevel, "first");
  logger.write(LogLevel::fault, "second");
  capture.setEnabled(false);
  EXPECT_FALSE(logger.isEnabled(LogLevel::info));
  EXPECT_EQ(capture.entries(), (std::vector<LogEntry>{
                                   {QUILLIX_APP_ID_PREFIX ".keyboard", "slow-operation", LogLevel::defaultLevel, "first"},
                                   {QUILLIX_APP_ID_PREFIX ".keyboard", "slow-operation", LogLevel::fault, "second"},
                               }));
}

TEST(SystemLog, EnabledLevelsFollowTheProcessLogMask) {
  SystemLog log;
  int previous = ::setlogmask(LOG_UPTO(LOG_NOTICE));
  EXPECT_TRUE(log.isEnabled(LogLevel::defaultLevel));
  EXPECT_TRUE(log.isEnabled(LogLevel::error));
  EXPECT_TRUE(log.isEnabled(LogLevel::fault));
  EXPECT_FALSE(log.isEnabled(LogLevel::info));
  EXPECT_FALSE(log.isEnabled(LogLevel::debug));
  ::setlogmask(LOG_MASK(LOG_DEBUG));
  EXPECT_TRUE(log.isEnabled(LogLevel::debug));
  EXPECT_FALSE(log.isEnabled(LogLevel::defaultLevel));
  ::setlogmask(previous);
}

TEST(SystemLog, EveryEntryOfEveryProcessIsAppendedToTheNamedLogFile) {
  testing::TemporaryHome home;
  fs::path file = home.root() / "entries.log";
  ::setenv("QUILLIX_LOG_FILE", file.c_str(), 1);
  Logger logger("org.example.one", "category");
  logger.write(LogLevel::defaultLevel, "parent\tline\nwith a break \\ and a backslash");
  testing::ChildProcess child([](testing::Channel&) {
    Logger("org.example.two", "other").write(LogLevel::error, "from the child");
    return 0;
  });
  EXPECT_EQ(child.wait(), 0);
  ::unsetenv("QUILLIX_LOG_FILE");
  logger.write(LogLevel::info, "not written once the variable is gone");
  EXPECT_EQ(contentOf(file),
            "org.example.one\tcategory\tdefault\tparent\\tline\\nwith a break \\\\ and a backslash\n"
            "org.example.two\tother\terror\tfrom the child\n");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace quillix::logging
