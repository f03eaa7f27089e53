#include "testing/ibus/private_ibus.h"

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "testing/ibus/program_run.h"

extern char** environ;

namespace quillix::testing {
namespace {

constexpr auto startLimit = std::chrono::seconds(60);

bool accepts(const std::filesystem::path& socket) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

PrivateIBus::PrivateIBus(const std::filesystem::path& home, Configuration configuration)
    : components_(home / "ibus-components"), socket_(home / "ibus.sock") {
  std::filesystem::create_directories(components_);
  // A daemon of an earlier start leaves its socket behind.
  std::filesystem::remove(socket_);
  const std::string address = "unix:path=" + socket_.string();
  setenv("IBUS_ADDRESS", address.c_str(), 1);
  setenv("IBUS_COMPONENT_PATH", components_.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);

  const std::string config =
      configuration == Configuration::inMemory ? "--config=/usr/libexec/ibus-memconf" : "--config=disable";
  std::vector<std::string> argv{"dbus-run-session", "--",          "ibus-daemon",   "--panel=disable",
                                "--emoji-extension=disable",       "--cache=none",  config,
                                "--address=" + address};
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
    throw std::runtime_error("cannot start dbus-run-session");
  }
  session_ = pid;
  const auto deadline = std::chrono::steady_clock::now() + startLimit;
  while (!accepts(socket_)) {
    if (std::chrono::steady_clock::now() > deadline) {
      stop();
      throw std::runtime_error("the IBus daemon did not start");
    }
    ::poll(nullptr, 0, 20);
  }
}

PrivateIBus::~PrivateIBus() { stop(); }

void PrivateIBus::stop() {
  if (session_ > 0) {
    auto started = descendantsOf(session_);
    started.push_back(session_);
    endProcesses(started);
    session_ = -1;
  }
  unsetenv("IBUS_ADDRESS");
  unsetenv("IBUS_COMPONENT_PATH");
}

}  // namespace quillix::testing
