#pragma once

#include <string>
#include <string_view>

namespace quillix::testing {

// Lower-case hexadecimal SHA-256 of some bytes, for golden digests in tests.
std::string sha256Hex(std::string_view bytes);

}  // namespace quillix::testing
