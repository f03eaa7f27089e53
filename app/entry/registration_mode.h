#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "platform/tis/input_sources.h"

namespace quillix::entry {

// The one place a bundle registers from: the input methods folder's "Quillix.app".
std::filesystem::path installedBundle();

// The lower-case hexadecimal SHA-256 of the current keyboard input
// source's identifier ("unknown" when there is none).
std::string currentHash(tis::InputSources& sources);

// Registers and enables the bundle's own input sources and prints the
// report to `out`; the exit status: 2 when the bundle is not the one
// installed in the input methods folder (nothing registered, the reason
// on `err`), else 0 when registering succeeded and the system lists a
// source of the bundle, and 1 when it did not (the report printed, and
// what to do on `err` when no source is listed).
int runRegistration(const std::optional<std::filesystem::path>& bundle, tis::InputSources& sources, std::ostream& out,
                    std::ostream& err);

}  // namespace quillix::entry
