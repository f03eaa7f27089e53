#pragma once

#include <cstdint>
#include <string>

namespace quillix {

// A byte count in decimal file-size units: "N 字节" below 1,000 bytes, then
// KB, MB, GB and TB in powers of 1,000 — the largest unit in which the value
// is at least 1, with at most one decimal and a trailing ".0" dropped. A
// value that rounds to 1,000 is shown in the next unit.
std::string archiveByteCount(std::int64_t bytes);

}  // namespace quillix
