#pragma once

#include <optional>
#include <string>

namespace quillix {

// An instant of Unix seconds as an internet date in UTC,
// "YYYY-MM-DDTHH:MM:SS.mmmZ", milliseconds rounded toward the past. Nothing
// for an instant that is not finite or whose year lies outside 0…9999.
std::optional<std::string> internetDateText(double unixSeconds);

}  // namespace quillix
