#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace quillix::imk {

// A client's range, in UTF-16 units of its document.
struct Range {
  // The location a client reports for "not found".
  static constexpr std::int64_t notFound = std::numeric_limits<std::int64_t>::max();

  std::int64_t location = notFound;
  std::int64_t length = 0;
  friend bool operator==(const Range&, const Range&) = default;
};

// What a client answers for a piece of its document: the length it reports
// (UTF-16 units) and the text (UTF-8). The two need not agree.
struct Substring {
  std::int64_t length = 0;
  std::string string;
};

// A rectangle on the screen, in the host's coordinates.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The text of the focused field, as a host hands it to the input method.
// Text is UTF-8; every position and length counts UTF-16 units, as the
// client reports them. Calls happen on the main thread.
class TextClient {
 public:
  virtual ~TextClient() = default;

  // Replaces the range (not found: the marked text, else the selection) and
  // leaves the caret after the text; any marking ends.
  virtual void insertText(const std::string& text, Range replacement) = 0;
  // Shows the text as marked text in place of the range (not found: the
  // marked text, else the selection), with the selection inside it; the empty
  // text ends the marking.
  virtual void setMarkedText(const std::string& text, Range selection, Range replacement) = 0;
  virtual Range selectedRange() = 0;
  virtual Range markedRange() = 0;
  virtual std::int64_t length() = 0;
  virtual std::optional<Substring> attributedSubstring(Range range) = 0;
  virtual std::optional<std::string> bundleIdentifier() = 0;

  // Caret geometry, which a client may leave unanswered: the line-height
  // rectangle at a character index, and the first rectangle of a range.
  virtual std::optional<Rect> lineHeightRectangle(std::int64_t index) = 0;
  virtual std::optional<Rect> firstRectangle(Range range) = 0;

  // Whether the field takes a password or the like; false unless the client
  // answers it.
  virtual bool secureEventInput() { return false; }

  // Stable for this client object, different for every other live one;
  // compared only inside the process, never stored.
  std::string identity() const;
};

}  // namespace quillix::imk
