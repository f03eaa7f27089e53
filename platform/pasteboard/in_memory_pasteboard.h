#pragma once

#include <mutex>

#include "platform/pasteboard/pasteboard.h"

namespace quillix {

// A pasteboard in memory, for tests: starts empty at change count 0.
class InMemoryPasteboard final : public Pasteboard {
 public:
  std::int64_t changeCount() const override {
    std::lock_guard guard(lock_);
    return changeCount_;
  }
  std::optional<std::string> text() const override {
    std::lock_guard guard(lock_);
    return text_;
  }
  void write(std::string_view text) override {
    std::lock_guard guard(lock_);
    text_ = std::string(text);
    ++changeCount_;
  }

 private:
  mutable std::mutex lock_;
  std::int64_t changeCount_ = 0;
  std::optional<std::string> text_;
};

}  // namespace quillix
