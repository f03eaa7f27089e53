#include "platform/desktop/keyboard_settings.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace quillix::desktop {
namespace {

struct SettingsProgram {
  const char* name;
  const char* page;
};

constexpr std::array<SettingsProgram, 2> programs{{
    {"gnome-control-center", "keyboard"},
    {"systemsettings", "kcm_keyboard"},
}};

// The program's path in the first folder of PATH that holds it as an
// executable regular file.
std::optional<std::string> onPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view folders(path);
  while (true) {
    const auto end = folders.find(':');
    std::string_view folder = folders.substr(0, end);
    // An empty entry is the current folder, which a settings button must not run from.
    if (!folder.empty()) {
      std::string candidate = std::string(folder) + "/" + std::string(name);
      struct stat status {};
      if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (end == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(end + 1);
  }
}

// Runs the program in a grandchild that the init process adopts, so that it
// outlives this process and leaves no child behind to be reaped.
bool startDetached(const std::string& program, const char* page) {
  char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(page), nullptr};
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::execv(argv[0], argv);
      ::_exit(127);
    }
    ::_exit(0);
  }
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace

bool openKeyboardSettings() {
  for (const SettingsProgram& candidate : programs) {
    if (const auto program = onPath(candidate.name)) return startDetached(*program, candidate.page);
  }
  return false;
}

}  // namespace quillix::desktop
