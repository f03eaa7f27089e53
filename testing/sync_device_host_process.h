#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/json/json.h"

namespace quillix::testing {

// A sync device host started as a child process in a home of its own,
// answering one command at a time. Every wait is bounded; the destructor
// stops the child by its process id.
class SyncDeviceHostProcess {
 public:
  static constexpr std::chrono::seconds kAnswerLimit{30};

  SyncDeviceHostProcess(const std::filesystem::path& executable, const std::filesystem::path& home,
                        const std::filesystem::path& authorityFile, std::uint64_t now);
  ~SyncDeviceHostProcess();
  SyncDeviceHostProcess(const SyncDeviceHostProcess&) = delete;
  SyncDeviceHostProcess& operator=(const SyncDeviceHostProcess&) = delete;

  // The answer to `command`; throws when none comes within kAnswerLimit.
  json::Value run(const json::Value& command);
  // The answer, which must be a success; fails the test otherwise.
  json::Value expectOk(const json::Value& command);
  // The error of a failed answer, "" for a success.
  std::string errorOf(const json::Value& command);

  pid_t pid() const { return pid_; }

 private:
  std::string readLine();

  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::string buffered_;
};

}  // namespace quillix::testing
