#pragma once

#include <string>
#include <string_view>

namespace quillix {

// The grouping key of a reading: lower-cased, split at white space and
// apostrophes, the non-empty pieces joined by apostrophes, so that "Ni hao"
// and "ni'hao" are one reading.
std::string readingIdentity(std::string_view reading);

}  // namespace quillix
