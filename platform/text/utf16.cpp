#include "platform/text/utf16.h"

#include "platform/text/utf8.h"

namespace quillix::text {
namespace {

bool isLead(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isTrail(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Units the scalar at `at` takes: 2 for a surrogate pair, else 1.
std::size_t widthAt(std::u16string_view units, std::size_t at) {
  return isLead(units[at]) && at + 1 < units.size() && isTrail(units[at + 1]) ? 2 : 1;
}

}  // namespace

std::u16string utf16(std::string_view text) {
  std::u16string out;
  for (char32_t scalar : scalars(text)) {
    if (scalar >= 0x10000) {
      scalar -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (scalar >> 10));
      out += static_cast<char16_t>(0xDC00 + (scalar & 0x3FF));
    } else {
      out += static_cast<char16_t>(scalar);
    }
  }
  return out;
}

std::string utf8(std::u16string_view units) {
  std::u32string scalars;
  for (std::size_t at = 0; at < units.size();) {
    const std::size_t width = widthAt(units, at);
    if (width == 2) {
      scalars += static_cast<char32_t>(0x10000 + ((units[at] - 0xD800) << 10) + (units[at + 1] - 0xDC00));
    } else if (isLead(units[at]) || isTrail(units[at])) {
      scalars += U'\uFFFD';
    } else {
      scalars += units[at];
    }
    at += width;
  }
  return utf8(std::u32string_view(scalars));
}

std::size_t scalarCount(std::u16string_view units) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < units.size(); at += widthAt(units, at)) ++count;
  return count;
}

std::size_t unitOffset(std::u16string_view units, std::size_t scalars) {
  std::size_t at = 0;
  for (; scalars > 0 && at < units.size(); --scalars) at += widthAt(units, at);
  return at;
}

}  // namespace quillix::text
