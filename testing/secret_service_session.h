#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace quillix::testing {

// The two places keychain items can live; tests run their cases over both.
enum class KeychainBackend { files, secretService };

inline std::string nameOf(KeychainBackend backend) {
  return backend == KeychainBackend::files ? "Files" : "SecretService";
}

// A D-Bus session bus of its own (no service activation) with a
// gnome-keyring-daemon serving the Secret Service, its keyring inside
// `home`, unlocked with a test password. Points DBUS_SESSION_BUS_ADDRESS at
// the bus while it lives; stops both processes by their ids with bounded
// waits. Make it before the first keychain call of the process.
class SecretServiceSession {
 public:
  explicit SecretServiceSession(const std::filesystem::path& home);
  ~SecretServiceSession();
  SecretServiceSession(const SecretServiceSession&) = delete;
  SecretServiceSession& operator=(const SecretServiceSession&) = delete;

  // Locks the default collection through the service's own Lock method.
  void lockDefaultCollection();
  // Unlocks it again with the test password, as the desktop's login does.
  void unlockDefaultCollection();
  // Stops the keyring daemon; the bus stays.
  void stopKeyring();
  // Starts the keyring daemon (again), unlocked; returns once it answers.
  void startKeyring();
  // A new daemon in place of the running one, unlocked, as after a new login.
  void restartKeyring();

 private:
  std::filesystem::path root_;
  std::string address_;
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
};

}  // namespace quillix::testing
