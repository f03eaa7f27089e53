#include "testing/child_process.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <typeinfo>

namespace quillix::testing {

void Channel::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(out_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw std::runtime_error("pipe write failed");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::string Channel::read(std::size_t count) {
  std::string out(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    ssize_t n = ::read(in_, out.data() + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

std::string Channel::readAll() {
  std::string out;
  for (std::string chunk = read(4096); !chunk.empty(); chunk = read(4096)) out += chunk;
  return out;
}

void dieWhenAFileGrowsPast(std::size_t bytes) {
  const rlimit none{0, 0};
  const rlimit size{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  ::signal(SIGXFSZ, SIG_DFL);
  if (::setrlimit(RLIMIT_CORE, &none) != 0 || ::setrlimit(RLIMIT_FSIZE, &size) != 0) {
    throw std::runtime_error("setrlimit failed");
  }
}

ChildProcess::ChildProcess(const std::function<int(Channel&)>& body) {
  int down[2];
  int up[2];
  if (::pipe(down) != 0 || ::pipe(up) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::close(down[1]);
    ::close(up[0]);
    Channel channel(down[0], up[1]);
    int code = 1;
    try {
      code = body(channel);
    } catch (const std::exception& error) {
      // The test only sees the exit code; say what went wrong.
      std::fprintf(stderr, "child process threw %s: %s\n", typeid(error).name(), error.what());
      code = 1;
    } catch (...) {
      std::fputs("child process threw a non-standard exception\n", stderr);
      code = 1;
    }
    ::_exit(code);
  }
  ::close(down[0]);
  ::close(up[1]);
  toChild_ = down[1];
  fromChild_ = up[0];
  channel_ = Channel(fromChild_, toChild_);
}

void ChildProcess::closeInput() {
  if (toChild_ >= 0) ::close(toChild_);
  toChild_ = -1;
}

int ChildProcess::wait() {
  if (pid_ < 0) return -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildProcess::~ChildProcess() {
  closeInput();
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    wait();
  }
  if (fromChild_ >= 0) ::close(fromChild_);
}

}  // namespace quillix::testing
