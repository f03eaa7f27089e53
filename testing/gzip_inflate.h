#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/bytes.h"

namespace quillix::testing {

// The text a gzip stream carries, or nothing when the stream is broken,
// truncated, followed by other bytes or inflates to more than `limit` bytes.
std::optional<std::string> inflateGzip(ByteView compressed, std::size_t limit);

}  // namespace quillix::testing
