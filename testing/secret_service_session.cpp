#include "testing/secret_service_session.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/keychain/keychain.h"

extern char** environ;

namespace quillix::testing {
namespace {

// The keychain's backend and its Secret Service connection belong to the bus
// they were made on. GLib releases a connection's last references from the
// thread's main context, so that runs until it is idle: only then does the
// next call connect to the bus of that moment.
void forgetTheBusBefore() {
  keychain::resetForTesting();
  while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
  }
}

namespace fs = std::filesystem;

constexpr const char* kPassword = "quillix-test-keyring";
constexpr int kStopMilliseconds = 5000;
constexpr auto kStartLimit = std::chrono::seconds(20);

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read = ends[0];
    write = ends[1];
  }
};

// Starts `argv` with the current environment; `in` and `out` become its
// standard input and output when given.
pid_t spawn(const std::vector<std::string>& argv, int in = -1, int out = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

// Waits at most `milliseconds` for the process to end; true when it did.
bool waitFor(pid_t pid, int milliseconds) {
  int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (handle >= 0) {
    pollfd entry{handle, POLLIN, 0};
    ::poll(&entry, 1, milliseconds);
    ::close(handle);
  }
  int status = 0;
  return ::waitpid(pid, &status, handle >= 0 ? WNOHANG : 0) == pid;
}

void stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  if (!waitFor(pid, kStopMilliseconds)) {
    ::kill(pid, SIGKILL);
    waitFor(pid, kStopMilliseconds);
  }
  pid = -1;
}

// One run of the command line tool: whether the call answered.
bool answers(const std::vector<std::string>& argv) {
  const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_t pid = spawn(argv, -1, devnull);
  ::close(devnull);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

SecretServiceSession::SecretServiceSession(const fs::path& home) : root_(home / "secret-service") {
  fs::create_directories(root_);
  const fs::path socket = root_ / "bus";
  const fs::path config = root_ / "bus.conf";
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:path="
                        << socket.string()
                        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                           "<allow own=\"*\"/></policy></busconfig>\n";

  // The bus prints its address once it listens.
  Pipe printed;
  bus_ = spawn({"dbus-daemon", "--nofork", "--config-file=" + config.string(), "--print-address=1"}, -1, printed.write);
  ::close(printed.write);
  char c = 0;
  while (::read(printed.read, &c, 1) == 1 && c != '\n') address_.push_back(c);
  ::close(printed.read);
  if (address_.empty()) {
    stop(bus_);
    throw std::runtime_error("the session bus did not start");
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  forgetTheBusBefore();

  startKeyring();
}

void SecretServiceSession::startKeyring() {
  Pipe password;
  keyring_ = spawn({"gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock"}, password.read);
  ::close(password.read);
  const std::string secret = kPassword;
  if (::write(password.write, secret.data(), secret.size()) != static_cast<ssize_t>(secret.size())) {
    ::close(password.write);
    throw std::runtime_error("cannot pass the keyring password");
  }
  ::close(password.write);

  // Ready once the default collection answers; every try is a full call.
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (!answers({"gdbus", "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                   "/org/freedesktop/secrets/aliases/default", "--method", "org.freedesktop.DBus.Properties.Get",
                   "org.freedesktop.Secret.Collection", "Locked"})) {
    if (std::chrono::steady_clock::now() > deadline) {
      stop(keyring_);
      stop(bus_);
      throw std::runtime_error("the keyring did not start");
    }
  }
}

void SecretServiceSession::restartKeyring() {
  stopKeyring();
  startKeyring();
}

SecretServiceSession::~SecretServiceSession() {
  // Drops the connection before the bus goes, which would otherwise end the process.
  forgetTheBusBefore();
  stop(keyring_);
  stop(bus_);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

void SecretServiceSession::lockDefaultCollection() {
  g_autoptr(GError) error = nullptr;
  g_autoptr(SecretService) service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (service == nullptr) throw std::runtime_error("no Secret Service");
  g_autoptr(SecretCollection) collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  if (collection == nullptr) throw std::runtime_error("no default collection");
  GList objects{collection, nullptr, nullptr};
  GList* locked = nullptr;
  secret_service_lock_sync(service, &objects, nullptr, &locked, &error);
  const bool done = g_list_length(locked) == 1;
  g_list_free_full(locked, g_object_unref);
  if (!done) throw std::runtime_error("the collection did not lock");
}

void SecretServiceSession::unlockDefaultCollection() {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) throw std::runtime_error("no session bus");
  auto call = [&](const char* path, const char* interface, const char* method, GVariant* arguments,
                  const GVariantType* reply) {
    GVariant* answer = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", path, interface, method,
                                                   arguments, reply, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (answer == nullptr) throw std::runtime_error(std::string(method) + " failed");
    return answer;
  };
  // The password travels in a plain session of this connection.
  g_autoptr(GVariant) opened = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
                                    g_variant_new("(sv)", "plain", g_variant_new_string("")),
                                    G_VARIANT_TYPE("(vo)"));
  const char* session = nullptr;
  g_autoptr(GVariant) output = nullptr;
  g_variant_get(opened, "(v&o)", &output, &session);
  g_autoptr(GVariant) collection =
      call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "ReadAlias", g_variant_new("(s)", "default"),
           G_VARIANT_TYPE("(o)"));
  const char* path = nullptr;
  g_variant_get(collection, "(&o)", &path);
  const std::string password = kPassword;
  GVariant* secret = g_variant_new(
      "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1), "text/plain");
  g_autoptr(GVariant) unlocked =
      call("/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
           "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", path, secret), nullptr);
}

void SecretServiceSession::stopKeyring() { stop(keyring_); }

}  // namespace quillix::testing
