#include "app/entry/command_line.h"

#include <gtest/gtest.h>

namespace quillix::entry {
namespace {

using Mode = CommandLine::Mode;

TEST(CommandLineReading, EachStartTakesOneModeAndRefusesWhatIsNoSwitch) {
  const struct {
    std::vector<std::string> arguments;
    Mode mode;
    std::string refused;
  } cases[] = {
      {{}, Mode::server, ""},
      {{"--settings", "--imk-acceptance"}, Mode::server, ""},
      {{"--migrate-cloud-learning", "--register-own-input-source"}, Mode::registration, ""},
      {{"--settings", "--migrate-cloud-learning"}, Mode::migration, ""},
      {{"--settings", "--text-window"}, Mode::textWindow, ""},
      {{"--help"}, Mode::help, ""},
      {{"--register-own-input-source", "-h"}, Mode::help, ""},
      // A help request is answered even beside an argument that would be refused.
      {{"--setings", "--help"}, Mode::help, ""},
      {{"--setings"}, Mode::refused, "--setings"},
      {{"--register-own-input-source", "extra"}, Mode::refused, "extra"},
      {{"--settings", "-help", "--nonsense"}, Mode::refused, "-help"},
      {{"--SETTINGS"}, Mode::refused, "--SETTINGS"},
      {{"--settings=yes"}, Mode::refused, "--settings=yes"},
      {{""}, Mode::refused, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const CommandLine line = readCommandLine(c.arguments);
    EXPECT_EQ(line.mode, c.mode);
    EXPECT_EQ(line.refusedArgument, c.refused);
  }
}

TEST(CommandLineReading, TheServerSwitchesAreReadOnlyForTheServer) {
  const CommandLine server = readCommandLine({"--imk-acceptance", "--ibus", "--settings"});
  EXPECT_TRUE(server.startedByIBus);
  EXPECT_TRUE(server.acceptance);
  EXPECT_TRUE(server.settings);
  const CommandLine plain = readCommandLine({});
  EXPECT_FALSE(plain.startedByIBus || plain.acceptance || plain.settings);
  const CommandLine window = readCommandLine({"--text-window", "--settings"});
  EXPECT_FALSE(window.settings);
}

}  // namespace
}  // namespace quillix::entry
