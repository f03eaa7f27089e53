#include "testing/sync_device_host_process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace quillix::testing {
namespace {

// Waits for the child to end within `limit`; false when it did not.
bool reaped(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  do {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    ::poll(nullptr, 0, 10);
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

}  // namespace

SyncDeviceHostProcess::SyncDeviceHostProcess(const std::filesystem::path& executable,
                                             const std::filesystem::path& home,
                                             const std::filesystem::path& authorityFile, std::uint64_t now) {
  std::filesystem::create_directories(home);
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const std::string program = executable.string();
  const std::string homeText = home.string();
  const std::string authority = authorityFile.string();
  const std::string clock = std::to_string(now);
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(homeText.c_str()),
                          const_cast<char*>(authority.c_str()), const_cast<char*>(clock.c_str()), nullptr};
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  toChild_ = in[1];
  fromChild_ = out[0];
  if (spawned != 0) throw std::runtime_error("cannot start " + program);
}

SyncDeviceHostProcess::~SyncDeviceHostProcess() {
  if (toChild_ >= 0) close(toChild_);  // the host ends at the end of its input
  if (pid_ > 0 && !reaped(pid_, std::chrono::seconds(5))) {
    kill(pid_, SIGKILL);
    reaped(pid_, std::chrono::seconds(5));
  }
  if (fromChild_ >= 0) close(fromChild_);
}

std::string SyncDeviceHostProcess::readLine() {
  const auto until = std::chrono::steady_clock::now() + kAnswerLimit;
  for (;;) {
    if (const auto end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw std::runtime_error("the device host did not answer in time");
    pollfd ready{fromChild_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t got = read(fromChild_, chunk, sizeof chunk);
    if (got <= 0) throw std::runtime_error("the device host ended");
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

json::Value SyncDeviceHostProcess::run(const json::Value& command) {
  const std::string line = json::write(command) + "\n";
  if (write(toChild_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    throw std::runtime_error("the device host took no command");
  }
  return json::parse(readLine());
}

json::Value SyncDeviceHostProcess::expectOk(const json::Value& command) {
  json::Value answer = run(command);
  EXPECT_TRUE(answer.value("ok", false)) << json::write(command) << " -> " << json::write(answer);
  return answer;
}

std::string SyncDeviceHostProcess::errorOf(const json::Value& command) {
  const json::Value answer = run(command);
  return answer.value("ok", false) ? "" : answer.value("error", "?");
}

}  // namespace quillix::testing
