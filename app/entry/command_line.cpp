#include "app/entry/command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace quillix::entry {
namespace {

constexpr std::string_view registrationSwitch = "--register-own-input-source";
constexpr std::string_view migrationSwitch = "--migrate-cloud-learning";
constexpr std::string_view textWindowSwitch = "--text-window";
constexpr std::string_view ibusSwitch = "--ibus";
constexpr std::string_view acceptanceSwitch = "--imk-acceptance";
constexpr std::string_view settingsSwitch = "--settings";
constexpr std::array<std::string_view, 2> helpSwitches{"--help", "-h"};
constexpr std::array<std::string_view, 6> modeSwitches{registrationSwitch, migrationSwitch, textWindowSwitch,
                                                       ibusSwitch,         acceptanceSwitch, settingsSwitch};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& switches, std::string_view argument) {
  return std::find(switches.begin(), switches.end(), argument) != switches.end();
}

}  // namespace

CommandLine readCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  const auto given = [&](std::string_view name) {
    return std::find(arguments.begin(), arguments.end(), name) != arguments.end();
  };
  for (const std::string& argument : arguments) {
    if (among(helpSwitches, argument)) {
      line.mode = CommandLine::Mode::help;
      return line;
    }
  }
  for (const std::string& argument : arguments) {
    if (!among(modeSwitches, argument)) {
      line.mode = CommandLine::Mode::refused;
      line.refusedArgument = argument;
      return line;
    }
  }
  if (given(registrationSwitch)) {
    line.mode = CommandLine::Mode::registration;
  } else if (given(migrationSwitch)) {
    line.mode = CommandLine::Mode::migration;
  } else if (given(textWindowSwitch)) {
    line.mode = CommandLine::Mode::textWindow;
  } else {
    line.startedByIBus = given(ibusSwitch);
    line.acceptance = given(acceptanceSwitch);
    line.settings = given(settingsSwitch);
  }
  return line;
}

std::string usage(const std::filesystem::path& installedBundle) {
  return "Usage: quillix [--settings] [--imk-acceptance]\n"
         "       quillix --text-window | --register-own-input-source | --migrate-cloud-learning | --help\n"
         "\n"
         "Without a mode, runs the input method server on IBus (IBus must be running); when a server runs\n"
         "already, asks it to open the settings window and ends.\n"
         "  --settings                    run the server and open the settings window\n"
         "  --imk-acceptance              run the server and write acceptance lines to the log\n"
         "  --ibus                        run the server as the IBus daemon starts it\n"
         "  --text-window                 open a text window that types with Quillix, without IBus\n"
         "  --register-own-input-source   install the bundle's IBus component, add its engine to IBus's\n"
         "                                preloaded engines and restart IBus; prints a JSON report. Only the\n"
         "                                bundle at " +
         installedBundle.string() +
         " registers.\n"
         "  --migrate-cloud-learning      switch on cloud learning, synchronise once, print the outcome as JSON\n"
         "  -h, --help                    show this help\n";
}

}  // namespace quillix::entry
