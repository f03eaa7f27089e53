#pragma once

#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace quillix::encoding {

// Standard alphabet with "=" padding. The reader is strict: no whitespace,
// no missing padding, no stray bits in the last character.
std::string base64(ByteView bytes);
Bytes fromBase64(std::string_view text);

// URL-safe alphabet ("-", "_") without padding; padding is refused on reading.
std::string base64Url(ByteView bytes);
Bytes fromBase64Url(std::string_view text);

}  // namespace quillix::encoding
