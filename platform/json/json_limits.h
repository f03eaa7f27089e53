#pragma once

#include <cstddef>

namespace quillix::json {

// Containers nest at most this deep in every text either reader accepts: no
// record of ours nests nearly as deep, and a text of nested brackets must
// not make a reader keep something for each.
inline constexpr std::size_t kMaxDepth = 64;

}  // namespace quillix::json
