#pragma once

#include <string>
#include <string_view>

namespace quillix {

// What the access-code field keeps of a typed or pasted text: its first six
// ASCII digits, in order; every other character, digits of other scripts
// included, is dropped.
std::string filteredAccessCode(std::string_view typed);

}  // namespace quillix
