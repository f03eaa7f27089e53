#include "platform/json/json_text.h"

#include <array>

#include "platform/failure.h"
#include "platform/json/json_error.h"
#include "platform/text/utf8.h"

namespace quillix::json {
namespace detail {
namespace {

struct Escapes {
  std::array<std::string, 0x80> of;
  Escapes() {
    static constexpr char hex[] = "0123456789abcdef";
    for (unsigned c = 0; c < 0x20; ++c) of[c] = std::string("\\u00") + hex[c >> 4] + hex[c & 0xF];
    of['\b'] = "\\b";
    of['\f'] = "\\f";
    of['\n'] = "\\n";
    of['\r'] = "\\r";
    of['\t'] = "\\t";
    of['"'] = "\\\"";
    of['\\'] = "\\\\";
  }
};

const Escapes& escapes() {
  static const Escapes table;
  return table;
}

}  // namespace

std::string_view escapeOf(unsigned char byte) { return byte < 0x80 ? std::string_view(escapes().of[byte]) : ""; }

std::size_t sequenceAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (at + length > text.size() || !text::isValidUtf8(text.substr(at, length))) fail(JsonError::unencodable);
  return length;
}

}  // namespace detail

std::size_t stringLength(std::string_view text) {
  std::size_t length = 2;
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x80) {
      const std::size_t sequence = detail::sequenceAt(text, at);
      length += sequence;
      at += sequence;
      continue;
    }
    length += detail::escaped(byte) ? detail::escapeOf(byte).size() : 1;
    ++at;
  }
  return length;
}

}  // namespace quillix::json
