#include "testing/scripted_text_client.h"

#include <algorithm>

#include "platform/text/utf8.h"

namespace quillix::testing {
namespace {

std::u16string utf16(const std::string& text) {
  std::u16string units;
  for (char32_t scalar : text::scalars(text)) {
    if (scalar < 0x10000) {
      units.push_back(static_cast<char16_t>(scalar));
    } else {
      scalar -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (scalar >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (scalar & 0x3FF)));
    }
  }
  return units;
}

// A lone surrogate, as a cut can leave, becomes U+FFFD.
std::string utf8(const std::u16string& units) {
  std::u32string scalars;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      scalars.push_back(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      scalars.push_back(0xFFFD);
    } else {
      scalars.push_back(unit);
    }
  }
  return text::utf8(scalars);
}

std::string describe(imk::Range range) {
  const std::string location = range.location == imk::Range::notFound ? "notFound" : std::to_string(range.location);
  return "{" + location + "," + std::to_string(range.length) + "}";
}

}  // namespace

ScriptedTextClient::ScriptedTextClient(const std::string& document) { setText(document, -1); }

std::string ScriptedTextClient::text() const { return utf8(document_); }

void ScriptedTextClient::setText(const std::string& document, std::int64_t caret) {
  document_ = utf16(document);
  const auto end = static_cast<std::int64_t>(document_.size());
  selection_ = {caret < 0 ? end : std::min(caret, end), 0};
  marked_ = {imk::Range::notFound, 0};
}

std::string ScriptedTextClient::markedText() const {
  if (marked_.location == imk::Range::notFound) return "";
  return utf8(document_.substr(static_cast<std::size_t>(marked_.location), static_cast<std::size_t>(marked_.length)));
}

imk::Range ScriptedTextClient::target(imk::Range replacement) const {
  if (replacement.location != imk::Range::notFound) return replacement;
  if (marked_.location != imk::Range::notFound) return marked_;
  return selection_;
}

void ScriptedTextClient::replace(imk::Range range, const std::u16string& text) {
  const auto size = static_cast<std::int64_t>(document_.size());
  const auto location = std::clamp<std::int64_t>(range.location, 0, size);
  const auto length = std::clamp<std::int64_t>(range.length, 0, size - location);
  document_.replace(static_cast<std::size_t>(location), static_cast<std::size_t>(length), text);
  selection_ = {location + static_cast<std::int64_t>(text.size()), 0};
}

void ScriptedTextClient::insertText(const std::string& text, imk::Range replacement) {
  calls.push_back("insertText(" + text + "," + describe(replacement) + ")");
  replace(target(replacement), utf16(insertsInstead.value_or(text)));
  marked_ = {imk::Range::notFound, 0};
  insertedSinceSelect_ = true;
}

void ScriptedTextClient::setMarkedText(const std::string& text, imk::Range selection, imk::Range replacement) {
  calls.push_back("setMarkedText(" + text + "," + describe(selection) + "," + describe(replacement) + ")");
  const auto units = utf16(text);
  const auto range = target(replacement);
  replace(range, units);
  const auto start = selection_.location - static_cast<std::int64_t>(units.size());
  marked_ = units.empty() ? imk::Range{imk::Range::notFound, 0} : imk::Range{start, static_cast<std::int64_t>(units.size())};
  selection_ = {start + std::clamp<std::int64_t>(selection.location, 0, static_cast<std::int64_t>(units.size())), 0};
  insertedSinceSelect_ = false;
}

imk::Range ScriptedTextClient::selectedRange() {
  calls.push_back("selectedRange()");
  if (selectionNotFound) return {imk::Range::notFound, 0};
  if (selectionAfterInsert && insertedSinceSelect_) return *selectionAfterInsert;
  return selection_;
}

imk::Range ScriptedTextClient::markedRange() {
  calls.push_back("markedRange()");
  return marked_;
}

std::int64_t ScriptedTextClient::length() {
  calls.push_back("length()");
  return static_cast<std::int64_t>(document_.size());
}

std::optional<imk::Substring> ScriptedTextClient::attributedSubstring(imk::Range range) {
  calls.push_back("attributedSubstring(" + describe(range) + ")");
  substringRequests.push_back(range);
  const auto size = static_cast<std::int64_t>(document_.size());
  if (!answersSubstrings || range.location < 0 || range.location > size || range.length < 0) return std::nullopt;
  const auto length = std::min(range.length, size - range.location);
  const auto kept = std::max<std::int64_t>(0, length - droppedUnits);
  auto units = document_.substr(static_cast<std::size_t>(range.location), static_cast<std::size_t>(kept));
  return imk::Substring{kept + reportedLengthError, utf8(units)};
}

std::optional<std::string> ScriptedTextClient::bundleIdentifier() {
  calls.push_back("bundleIdentifier()");
  return bundle;
}

std::optional<imk::Rect> ScriptedTextClient::lineHeightRectangle(std::int64_t index) {
  calls.push_back("lineHeightRectangle(" + std::to_string(index) + ")");
  return caretRectangle;
}

std::optional<imk::Rect> ScriptedTextClient::firstRectangle(imk::Range range) {
  calls.push_back("firstRectangle(" + describe(range) + ")");
  return firstRectangleAnswer ? *firstRectangleAnswer : caretRectangle;
}

bool ScriptedTextClient::secureEventInput() {
  calls.push_back("secureEventInput()");
  return secure;
}

}  // namespace quillix::testing
