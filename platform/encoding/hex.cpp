#include "platform/encoding/hex.h"

#include "platform/encoding/encoding_error.h"
#include "platform/failure.h"

namespace quillix::encoding {
namespace {

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string hex(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Written in place: every glyph check keys its text by a digest in hex.
  std::string out(bytes.size() * 2, '\0');
  char* digit = out.data();
  for (std::uint8_t b : bytes) {
    *digit++ = kDigits[b >> 4];
    *digit++ = kDigits[b & 0x0F];
  }
  return out;
}

Bytes fromHex(std::string_view text) {
  if (text.size() % 2 != 0) fail(EncodingError::invalidHex);
  Bytes out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int high = digitValue(text[i]);
    int low = digitValue(text[i + 1]);
    if (high < 0 || low < 0) fail(EncodingError::invalidHex);
    out.push_back(std::uint8_t(high << 4 | low));
  }
  return out;
}

}  // namespace quillix::encoding
