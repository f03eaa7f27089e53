// One device of a device group in a process of its own, for tests that run
// several devices at once: every storage location follows the process-wide
// HOME, so each device needs its own process.
//
//   sync_device_host HOME CA-FILE UNIX-SECONDS
//
// Reads one JSON command a line on standard input and writes one JSON answer
// a line on standard output, until "quit" or the end of its input.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/coordination/reset/personal_data_reset.h"
#include "platform/http/testing/trusted_authority.h"
#include "platform/json/json.h"
#include "platform/paths/paths.h"
#include "testing/sync_device_host/device_host_commands.h"

namespace {

// The home's own folders, its own keychain folder among them, and no session
// bus, so the keychain is the home's files.
void enterHome(const std::filesystem::path& home) {
  setenv("HOME", home.c_str(), 1);
  for (const auto& [name, folder] : {std::pair{"XDG_DATA_HOME", ".local/share"}, {"XDG_CONFIG_HOME", ".config"},
                                     {"XDG_CACHE_HOME", ".cache"}, {"XDG_STATE_HOME", ".local/state"},
                                     {"XDG_RUNTIME_DIR", "runtime"}}) {
    const std::filesystem::path path = home / folder;
    std::filesystem::create_directories(path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    setenv(name, path.c_str(), 1);
  }
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("DISPLAY");
  setenv("NO_PROXY", "127.0.0.1,localhost,::1", 1);
  setenv("no_proxy", "127.0.0.1,localhost,::1", 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: sync_device_host HOME CA-FILE UNIX-SECONDS\n";
    return 2;
  }
  enterHome(argv[1]);
  // The input method makes the shared folder; rounds write learning only into one that exists.
  std::filesystem::create_directories(quillix::paths::sharedFolder());
  quillix::http::testing::trustOnlyAuthority(argv[2]);
  // No engine runs here: a departure's reset has no dictionary to clear.
  quillix::PersonalDataReset::setEngineClearing([] {});
  quillix::testing::DeviceHostCommands host(std::stod(argv[3]));

  std::string line;
  while (!host.quitting() && std::getline(std::cin, line)) {
    quillix::json::Value answer;
    try {
      answer = host.run(quillix::json::parse(line));
    } catch (const std::exception& failure) {
      answer = {{"ok", false}, {"error", std::string("other: ") + failure.what()}};
    }
    std::cout << quillix::json::write(answer) << std::endl;
  }
  return 0;
}
