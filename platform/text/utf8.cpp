#include "platform/text/utf8.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "platform/failure.h"
#include "platform/text/text_error.h"

namespace quillix::text {
namespace {

// Calls `each` with every scalar; false as soon as a sequence is ill-formed.
template <typename Each>
bool forEachScalar(std::string_view text, Each each) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::int32_t length = static_cast<std::int32_t>(text.size());
  if (text.size() != static_cast<std::size_t>(length)) return false;
  std::int32_t i = 0;
  while (i < length) {
    UChar32 scalar;
    U8_NEXT(bytes, i, length, scalar);
    if (scalar < 0) return false;
    each(static_cast<char32_t>(scalar));
  }
  return true;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  return forEachScalar(text, [](char32_t) {});
}

void requireUtf8(std::string_view text) {
  if (!isValidUtf8(text)) fail(TextError::invalidUtf8);
}

std::u32string scalars(std::string_view text) {
  std::u32string out;
  if (!forEachScalar(text, [&](char32_t scalar) { out.push_back(scalar); })) fail(TextError::invalidUtf8);
  return out;
}

std::string utf8(std::u32string_view scalars) {
  std::string out;
  for (char32_t scalar : scalars) {
    if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) fail(TextError::invalidUtf8);
    std::uint8_t buffer[U8_MAX_LENGTH];
    std::int32_t size = 0;
    U8_APPEND_UNSAFE(buffer, size, static_cast<UChar32>(scalar));
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
  }
  return out;
}

std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  if (!forEachScalar(text, [&](char32_t scalar) { units += U16_LENGTH(scalar); })) {
    fail(TextError::invalidUtf8);
  }
  return units;
}

}  // namespace quillix::text
