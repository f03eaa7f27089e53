#pragma once

#include <cstdint>
#include <string>

namespace quillix {

// How long ago a member was last seen, at `now` (both Unix seconds): "刚刚"
// within the minute (and for a time ahead of the clock), then whole minutes,
// hours and days.
std::string lastSeenText(std::uint64_t lastSeen, std::uint64_t now);

}  // namespace quillix
