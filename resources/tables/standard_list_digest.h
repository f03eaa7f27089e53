#pragma once

#include <string_view>

namespace quillix::bundle {

// SHA-256 of the bundle's "charset/standard-8105.txt" (the standard list in
// table order, one character per line), as 64 lower-case hexadecimal digits.
// The bridge and the kit read this one constant, so they can never disagree.
inline constexpr std::string_view standardListSha256 =
    "d307c7ceddbbdffe3fc97c81d330ae46816f84eff1de7c9d435f6afe2d74f6f0";

}  // namespace quillix::bundle
