#pragma once

#include <filesystem>
#include <string>

namespace quillix::testing {

// An IBus daemon of the test's own, inside a session bus of its own
// (dbus-run-session), listening on a socket inside `home`, with its
// component folder there too (IBUS_COMPONENT_PATH) and no panel, emoji
// extension or cache. While it lives IBUS_ADDRESS points at it, so the
// test's clients and every program the test starts reach it; programs the
// daemon starts inherit the test's environment. Its end stops the daemon
// and everything it started, by their ids, with bounded waits.
class PrivateIBus {
 public:
  enum class Configuration { inMemory, none };

  PrivateIBus(const std::filesystem::path& home, Configuration configuration);
  ~PrivateIBus();
  PrivateIBus(const PrivateIBus&) = delete;
  PrivateIBus& operator=(const PrivateIBus&) = delete;

  const std::filesystem::path& componentFolder() const { return components_; }

 private:
  void stop();

  std::filesystem::path components_;
  std::filesystem::path socket_;
  int session_ = -1;
};

}  // namespace quillix::testing
