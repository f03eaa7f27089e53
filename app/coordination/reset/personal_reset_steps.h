#pragma once

#include <filesystem>

namespace quillix::personal_data {

// The engine clearing and the archive purge as currently set, run outside
// the lock that guards their replacement.
void clearEngine();
void purgeArchive(const std::filesystem::path& root);

// Tells every process, this one included, that a reset was made.
void postReset();

}  // namespace quillix::personal_data
