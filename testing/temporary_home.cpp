#include "testing/temporary_home.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/keychain/keychain.h"
#include "platform/notify/cross_process_center.h"

namespace quillix::testing {
namespace {

const char* const kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                  "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};
// Unset for the lifetime of the home: the user's own session bus (and its
// keyring) is the real home too.
const char* const kClearedVariables[] = {"DBUS_SESSION_BUS_ADDRESS"};

// What the process keeps of the home it found first: the keychain's backend
// and the watched notification folder.
void forgetTheHomeBefore() {
  keychain::resetForTesting();
  notify::CrossProcessCenter::shared().rewatchForTesting();
}

}  // namespace

TemporaryHome::TemporaryHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillix-home-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  for (const char* name : kVariables) {
    const char* value = std::getenv(name);
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  for (const char* name : kClearedVariables) {
    const char* value = std::getenv(name);
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    unsetenv(name);
  }
  setenv("HOME", root_.c_str(), 1);
  for (const char* name : kVariables) {
    if (std::string(name) == "HOME") continue;
    std::filesystem::path folder = root_ / (std::string("xdg-") + name);
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    setenv(name, folder.c_str(), 1);
  }
  forgetTheHomeBefore();
}

TemporaryHome::~TemporaryHome() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

}  // namespace quillix::testing
