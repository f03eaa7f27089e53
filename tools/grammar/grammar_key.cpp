#include "grammar_key.h"

#include <cstdint>

#include <utf8.h>

#include "grammar_build_error.h"
#include "platform/failure.h"

namespace quillix::grammar {
namespace {

void appendCodePoint(std::string& out, std::uint32_t u) {
  if (u == 0) {
    out += '\xE0';
  } else if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u >= 0x4000 && u < 0xA000) {
    // Most ideographs: two bytes, the high byte moved above ASCII.
    const auto high = static_cast<char>((u >> 8) + 0x40);
    if ((u & 0xFF) == 0) {
      out += '\xE1';
      out += high;
    } else {
      out += high;
      out += static_cast<char>(u & 0xFF);
    }
  } else {
    int steps = 0;
    while ((u & 0xFE000000u) == 0) {
      u <<= 7;
      ++steps;
    }
    const int bits = 32 - 7 * steps;
    const int count = (bits + 6) / 7;
    // The plugin repeats the top 7-bit group instead of emitting the next
    // ones, so such characters can share a key; the keys must be the ones it
    // looks up.
    out += static_cast<char>(0xE0 | count);
    out.append(static_cast<std::size_t>(count), static_cast<char>(((u >> 25) & 0x7F) | 0x80));
  }
}

}  // namespace

std::string encode_key(std::string_view text) {
  if (utf8::find_invalid(text.begin(), text.end()) != text.end()) fail(GrammarBuildError::invalidText);
  std::string out;
  for (auto it = text.begin(); it != text.end();) appendCodePoint(out, utf8::unchecked::next(it));
  return out;
}

}  // namespace quillix::grammar
