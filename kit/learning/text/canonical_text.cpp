#include "kit/learning/text/canonical_text.h"

#include <algorithm>

#include "platform/text/unicode.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

// ASCII is its own composed form; most ids and device names are ASCII.
bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string canonicalText(std::string_view text) {
  // Bytes that are no UTF-8 have no composed form; they equal only themselves.
  return isAscii(text) || !text::isValidUtf8(text) ? std::string(text) : text::nfc(text);
}

std::strong_ordering canonicalCompare(std::string_view a, std::string_view b) {
  if (isAscii(a) && isAscii(b)) return a <=> b;
  return std::string_view(canonicalText(a)) <=> std::string_view(canonicalText(b));
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
  return canonicalCompare(a, b) == std::strong_ordering::equal;
}

}  // namespace quillix
