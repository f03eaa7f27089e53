#pragma once

#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace quillix::encoding {

// Lower-case hexadecimal, two digits per byte.
std::string hex(ByteView bytes);
// Reads hexadecimal digits of either case; an odd count or another character fails.
Bytes fromHex(std::string_view text);

}  // namespace quillix::encoding
