#pragma once

#include <string_view>

namespace quillix::acceptance {

// Acceptance lines ("QUILLIX_IMK " and an event word) go to the log only
// while the process runs with them switched on.
void enable(bool enabled);
bool enabled();
void line(std::string_view event);

}  // namespace quillix::acceptance
