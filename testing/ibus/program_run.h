#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace quillix::testing {

struct ProgramResult {
  // The exit status; -1 when the program was killed or timed out.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program with the test's environment and waits at most `limit` for
// it; one that runs longer is killed by its id.
ProgramResult runProgram(const std::vector<std::string>& argv,
                         std::chrono::milliseconds limit = std::chrono::seconds(120));

// A program running beside the test, with the test's environment and its
// output left to the test's; ended by its id when the object goes.
class StartedProgram {
 public:
  explicit StartedProgram(const std::vector<std::string>& argv);
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

 private:
  int pid_ = -1;
};

// Processes below `pid`, children first seen first, read from /proc.
std::vector<int> descendantsOf(int pid);
// Ends the processes by their ids: SIGTERM, then SIGKILL after a bounded wait.
void endProcesses(const std::vector<int>& pids);

}  // namespace quillix::testing
