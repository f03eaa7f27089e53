#include "testing/ibus/program_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace quillix::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A zombie whose parent does not reap it counts as ended.
bool alive(int pid) {
  if (::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

}  // namespace

ProgramResult runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (failed != 0) {
    ::close(out[0]);
    ::close(err[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }

  ProgramResult result;
  const auto deadline = Clock::now() + limit;
  pollfd ends[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  bool late = false;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      late = true;
      break;
    }
    if (::poll(ends, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (ends[i].fd < 0 || ends[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(ends[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(ends[i].fd);
        ends[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& end : ends) {
    if (end.fd >= 0) ::close(end.fd);
  }
  if (late) endProcesses({pid});
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && !late && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

StartedProgram::StartedProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + argv[0]);
  }
  pid_ = pid;
}

StartedProgram::~StartedProgram() {
  if (pid_ > 0) endProcesses({pid_});
}

std::vector<int> descendantsOf(int pid) {
  std::multimap<int, int> children;
  if (DIR* proc = ::opendir("/proc")) {
    while (const dirent* entry = ::readdir(proc)) {
      const int child = std::atoi(entry->d_name);
      if (child <= 0) continue;
      std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
      std::string line;
      std::getline(stat, line);
      // The parent is the second field after the parenthesised name.
      const auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 1));
      std::string state;
      int parent = 0;
      rest >> state >> parent;
      children.emplace(parent, child);
    }
    ::closedir(proc);
  }
  std::vector<int> found;
  std::vector<int> pending{pid};
  while (!pending.empty()) {
    const int at = pending.back();
    pending.pop_back();
    const auto [begin, end] = children.equal_range(at);
    for (auto it = begin; it != end; ++it) {
      found.push_back(it->second);
      pending.push_back(it->second);
    }
  }
  return found;
}

void endProcesses(const std::vector<int>& pids) {
  for (const int pid : pids) ::kill(pid, SIGTERM);
  for (const auto signal : {SIGTERM, SIGKILL}) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    bool any = true;
    while (any && Clock::now() < deadline) {
      any = false;
      for (const int pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, WNOHANG);
        any = any || alive(pid);
      }
      if (any) {
        // Waiting on processes that are not our children: a short poll.
        ::poll(nullptr, 0, 20);
      }
    }
    if (!any) return;
    if (signal == SIGTERM) {
      for (const int pid : pids) ::kill(pid, SIGKILL);
    }
  }
}

}  // namespace quillix::testing
