#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillix {

// Tells when pasteboard access has just turned from refused to allowed at
// the same scope and change count, so that a blocked read is retried.
class ClipboardMetadataReadGate {
 public:
  ClipboardMetadataReadGate() = default;

  bool observe(const std::string& scope, std::int64_t version, bool allowed);

 private:
  std::optional<std::string> scope_;
  std::optional<std::int64_t> version_;
  std::optional<bool> allowed_;
};

// Single flight per key: a key that once succeeded is not run again until
// another key has run or the gate is reset; a failed key may be retried.
class AutomaticClipboardPollGate {
 public:
  AutomaticClipboardPollGate() = default;

  bool begin(const std::string& key);
  void finish(const std::string& key, bool succeeded);
  void reset();

 private:
  std::optional<std::string> last_;
  bool running_ = false;
};

}  // namespace quillix
