#pragma once

#include <string_view>

namespace quillix {

// A canonical 36-character UUID in either letter case.
bool isUuidText(std::string_view text);

}  // namespace quillix
