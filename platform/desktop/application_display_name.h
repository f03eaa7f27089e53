#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillix::desktop {

// The name the desktop shows for an application: "Name" of the desktop entry
// "<identifier>.desktop" in $XDG_DATA_HOME/applications, then in the
// "applications" folder of each $XDG_DATA_DIRS entry, preferring
// "Name[zh_CN]" and then "Name[zh]". Nothing when no entry or no name is
// found; an identifier holding "/" or "\" or starting with "." is never
// looked up.
std::optional<std::string> applicationDisplayName(std::string_view identifier);

}  // namespace quillix::desktop
