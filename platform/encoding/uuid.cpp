#include "platform/encoding/uuid.h"

#include <algorithm>
#include <cctype>

#include "platform/crypto/random.h"
#include "platform/encoding/encoding_error.h"
#include "platform/encoding/hex.h"
#include "platform/failure.h"

namespace quillix::encoding {
namespace {

constexpr std::size_t kTextSize = 36;
constexpr std::array<std::size_t, 4> kHyphens{8, 13, 18, 23};

bool isHyphenPosition(std::size_t i) {
  return std::find(kHyphens.begin(), kHyphens.end(), i) != kHyphens.end();
}

}  // namespace

Uuid Uuid::random() {
  Raw raw;
  crypto::fillRandom(raw);
  raw[6] = std::uint8_t((raw[6] & 0x0F) | 0x40);
  raw[8] = std::uint8_t((raw[8] & 0x3F) | 0x80);
  return Uuid(raw);
}

Uuid Uuid::parse(std::string_view text) {
  if (text.size() != kTextSize) fail(EncodingError::invalidUuid);
  std::string digits;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isHyphenPosition(i) != (text[i] == '-')) fail(EncodingError::invalidUuid);
    if (text[i] != '-') digits.push_back(text[i]);
  }
  try {
    return fromBytes(fromHex(digits));
  } catch (const Failure<EncodingError>&) {
    fail(EncodingError::invalidUuid);
  }
}

Uuid Uuid::fromBytes(ByteView bytes) {
  if (bytes.size() != sizeof(Raw)) fail(EncodingError::invalidUuid);
  Raw raw;
  std::copy(bytes.begin(), bytes.end(), raw.begin());
  return Uuid(raw);
}

std::string Uuid::text() const {
  std::string digits = hex(raw_);
  std::string out;
  out.reserve(kTextSize);
  for (std::size_t i = 0, d = 0; i < kTextSize; ++i) {
    out.push_back(isHyphenPosition(i) ? '-' : char(std::toupper(static_cast<unsigned char>(digits[d++]))));
  }
  return out;
}

}  // namespace quillix::encoding
