#pragma once

#include <string_view>

namespace quillix {

// A reading the cloud learning service takes: at most 96 bytes of runs of
// a-z separated by exactly one space or apostrophe, none at either end.
bool isCloudLearningReading(std::string_view reading);

}  // namespace quillix
