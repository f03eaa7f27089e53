#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillix::entry {

// What one start of the executable does, read from its arguments. Every
// argument must be one of the switches: anything else is refused before a
// mode runs, so a mistyped switch never starts the server in its place.
struct CommandLine {
  enum class Mode { server, registration, migration, textWindow, help, refused };

  Mode mode = Mode::server;
  // Server mode: started by the IBus daemon from the component's exec line.
  bool startedByIBus = false;
  bool acceptance = false;
  bool settings = false;
  // With `refused`: the first argument that is not a switch.
  std::string refusedArgument;
};

// The status of a start whose arguments were refused.
inline constexpr int refusedArgumentsStatus = 64;

// Switches may stand anywhere and in any number. A help switch or an
// unknown argument decides first; then registration, migration and the
// text window, in that order, over the server.
CommandLine readCommandLine(const std::vector<std::string>& arguments);

// The usage: each mode and what it does; registration names the place the
// bundle must be installed at.
std::string usage(const std::filesystem::path& installedBundle);

}  // namespace quillix::entry
