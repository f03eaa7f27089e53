#pragma once

#include <map>
#include <mutex>

#include "platform/pasteboard/pasteboard.h"

namespace quillix::pasteboard {

// A pasteboard in memory for tests: every write raises the change count,
// and a test's own writes play the other applications.
class InMemoryPasteboard final : public Pasteboard {
 public:
  std::int64_t changeCount() const override;
  std::vector<std::string> types() const override;
  std::optional<std::string> plainText() const override;
  bool clearAndSet(const std::string& text) override;
  bool concealed() const override;

  // Another application copies content of these types (data by type).
  void copy(std::map<std::string, std::string> content);
  // Another application copies text, marked as a secret when `secret`.
  void copyText(const std::string& text, bool secret = false);
  void clear();

 private:
  mutable std::mutex lock_;
  std::int64_t changeCount_ = 0;
  std::map<std::string, std::string> content_;
};

}  // namespace quillix::pasteboard
