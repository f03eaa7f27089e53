#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillix::text {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// Fails with `invalidUtf8` when the text is not well-formed.
void requireUtf8(std::string_view text);

// The Unicode scalars of a text; `invalidUtf8` when it is not well-formed.
std::u32string scalars(std::string_view text);

// UTF-8 of scalars; `invalidUtf8` for a surrogate or a value above U+10FFFF.
std::string utf8(std::u32string_view scalars);

// Number of UTF-16 code units the text takes.
std::size_t utf16Length(std::string_view text);

}  // namespace quillix::text
