#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quillix::testing {

// One end of the two pipes between a test and its child process.
class Channel {
 public:
  Channel(int in, int out) : in_(in), out_(out) {}
  void write(std::string_view bytes);
  // Up to `count` bytes; fewer only when the other side closed its end.
  std::string read(std::size_t count);
  // Everything until the other side closes its end.
  std::string readAll();

 private:
  int in_;
  int out_;
};

// In a child process: the next write that takes any file past `bytes`
// kills the process, half way through that write, with no core dump.
void dieWhenAFileGrowsPast(std::size_t bytes);

// Runs `body` in a forked child process, for tests of what several processes
// do to the same files. The child ends with the body's return value (1 when
// it throws) and never returns into the test framework.
class ChildProcess {
 public:
  explicit ChildProcess(const std::function<int(Channel&)>& body);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  Channel& channel() { return channel_; }
  // Closes the test's end towards the child, so its reads see the end.
  void closeInput();
  // Waits for the child and returns its exit code (-1 when it did not exit normally).
  int wait();

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  Channel channel_{-1, -1};
};

}  // namespace quillix::testing
