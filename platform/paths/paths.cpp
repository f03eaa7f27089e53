#include "platform/paths/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace quillix::paths {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> absoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

}  // namespace

fs::path home() {
  if (const char* value = std::getenv("HOME"); value != nullptr && value[0] != '\0') return value;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_dir;
  }
  return "/";
}

fs::path supportFolder() { return absoluteVariable("XDG_DATA_HOME").value_or(home() / ".local" / "share"); }

fs::path userFolder(const fs::path& folder) {
  static std::mutex mutex;
  static std::map<fs::path, fs::path> resolved;
  std::error_code error;
  if (!fs::is_symlink(fs::symlink_status(folder, error))) return folder;
  const std::lock_guard lock(mutex);
  // Kept for the life of the process, so that a link changed meanwhile never
  // splits one folder's files between two places.
  if (const auto found = resolved.find(folder); found != resolved.end()) return found->second;
  fs::path target = fs::canonical(folder, error);
  // A link to nothing is left in place: writes through it are refused.
  if (error) return folder;
  resolved.emplace(folder, target);
  return target;
}

fs::path storageFolder() { return userFolder(supportFolder() / "Quillix"); }

fs::path sharedFolder() { return userFolder(storageFolder() / "Shared"); }

fs::path inputMethodsFolder() { return supportFolder() / "Input Methods"; }

fs::path keychainFolder() { return supportFolder() / "quillix-keychain"; }

fs::path configFolder() { return absoluteVariable("XDG_CONFIG_HOME").value_or(home() / ".config"); }

fs::path defaultsFolder() { return userFolder(configFolder() / "quillix"); }

fs::path runtimeFolder() {
  if (std::optional<fs::path> runtime = absoluteVariable("XDG_RUNTIME_DIR")) return *runtime / "quillix";
  return supportFolder() / "quillix-runtime";
}

std::optional<fs::path> bundleHolding(const fs::path& executable) {
  fs::path macos = executable.parent_path();
  fs::path contents = macos.parent_path();
  fs::path bundle = contents.parent_path();
  if (macos.filename() != "MacOS" || contents.filename() != "Contents" || bundle.filename() != "Quillix.app") {
    return std::nullopt;
  }
  return bundle;
}

std::optional<fs::path> bundle() {
  std::error_code error;
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return bundleHolding(executable);
}

std::optional<fs::path> resourcesFolder() {
  std::optional<fs::path> found = bundle();
  if (!found) return std::nullopt;
  return *found / "Contents" / "Resources";
}

}  // namespace quillix::paths
