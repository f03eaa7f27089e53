#include "platform/encoding/base64.h"

#include <array>

#include "platform/encoding/encoding_error.h"
#include "platform/failure.h"

namespace quillix::encoding {
namespace {

constexpr std::string_view kStandard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrl =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(ByteView bytes, std::string_view alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(alphabet[(group >> shift) & 0x3F]);
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t group = bytes[i] << 16;
    if (rest == 2) group |= bytes[i + 1] << 8;
    out.push_back(alphabet[(group >> 18) & 0x3F]);
    out.push_back(alphabet[(group >> 12) & 0x3F]);
    if (rest == 2) out.push_back(alphabet[(group >> 6) & 0x3F]);
    if (pad) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

std::array<int, 256> reverseOf(std::string_view alphabet) {
  std::array<int, 256> table{};
  table.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = int(i);
  return table;
}

// Decodes unpadded text; a dangling single character or non-zero leftover
// bits make the text invalid.
Bytes decodeUnpadded(std::string_view text, const std::array<int, 256>& table) {
  if (text.size() % 4 == 1) fail(EncodingError::invalidBase64);
  Bytes out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    int value = table[static_cast<unsigned char>(c)];
    if (value < 0) fail(EncodingError::invalidBase64);
    buffer = (buffer << 6) | std::uint32_t(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(std::uint8_t((buffer >> bits) & 0xFF));
    }
  }
  if ((buffer & ((1u << bits) - 1)) != 0) fail(EncodingError::invalidBase64);
  return out;
}

}  // namespace

std::string base64(ByteView bytes) { return encode(bytes, kStandard, true); }

std::string base64Url(ByteView bytes) { return encode(bytes, kUrl, false); }

Bytes fromBase64(std::string_view text) {
  static const auto table = reverseOf(kStandard);
  if (text.size() % 4 != 0) fail(EncodingError::invalidBase64);
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  return decodeUnpadded(text.substr(0, text.size() - padding), table);
}

Bytes fromBase64Url(std::string_view text) {
  static const auto table = reverseOf(kUrl);
  return decodeUnpadded(text, table);
}

}  // namespace quillix::encoding
