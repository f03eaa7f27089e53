#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillix::text {

// UTF-16 of a UTF-8 text; `invalidUtf8` when it is not well-formed.
std::u16string utf16(std::string_view text);
// UTF-8 of UTF-16 units; an unpaired surrogate becomes U+FFFD.
std::string utf8(std::u16string_view units);
// Scalars in the units (an unpaired surrogate counts as one).
std::size_t scalarCount(std::u16string_view units);
// The unit offset after `scalars` scalars (clamped to the end).
std::size_t unitOffset(std::u16string_view units, std::size_t scalars);

}  // namespace quillix::text
