#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillix {

// The system's general pasteboard as the clipboard code sees it: a change
// count that moves with every write, by anyone, and the current text.
class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  virtual std::int64_t changeCount() const = 0;
  // Nothing when the board holds no text.
  virtual std::optional<std::string> text() const = 0;
  virtual void write(std::string_view text) = 0;
};

}  // namespace quillix
