#pragma once

#include <cstdint>

namespace quillix::MacArchiveEnglishInsertion {

// The physical keys that type a printable character: the main block's
// letters, digits and punctuation, Space, the keypad's digits and signs, and
// the three JIS keys.
bool printablePhysicalKey(std::int64_t keyCode);

}  // namespace quillix::MacArchiveEnglishInsertion
