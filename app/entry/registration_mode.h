#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "platform/tis/input_sources.h"

namespace quillix::entry {

// The lower-case hexadecimal SHA-256 of the current keyboard input
// source's identifier ("unknown" when there is none).
std::string currentHash(tis::InputSources& sources);

// Registers and enables the bundle's own input sources and prints the
// report; the exit status: 2 (nothing printed) when the bundle is not the
// one installed in the input methods folder, else 0 when registering
// succeeded and 1 when it did not.
int runRegistration(const std::optional<std::filesystem::path>& bundle, tis::InputSources& sources, std::ostream& out);

}  // namespace quillix::entry
