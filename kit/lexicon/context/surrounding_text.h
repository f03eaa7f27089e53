#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace quillix {

// The client's text around the caret: at most the last 20 characters before
// it and the first 20 after it (grapheme clusters).
struct SurroundingText {
  // A client's range, in UTF-16 units.
  struct Range {
    std::int64_t location = 0;
    std::int64_t length = 0;
    friend bool operator==(const Range&, const Range&) = default;
  };
  struct Ranges {
    Range before;
    Range after;
    friend bool operator==(const Ranges&, const Ranges&) = default;
  };

  static constexpr std::size_t keptCharacters = 20;
  static constexpr std::int64_t readUnits = 80;
  // The location a client reports for "not found".
  static constexpr std::int64_t notFound = std::numeric_limits<std::int64_t>::max();

  SurroundingText() = default;
  // Text that is not UTF-8 keeps nothing.
  SurroundingText(std::string_view before, std::string_view after);

  // The ranges to read around the marked text (else the selection), up to 80
  // units each way; nil when the client's ranges do not fit its document.
  static std::optional<Ranges> ranges(Range selection, Range marked, std::int64_t length);

  std::string before;
  std::string after;
  friend bool operator==(const SurroundingText&, const SurroundingText&) = default;
};

}  // namespace quillix
