#pragma once

#include <filesystem>
#include <string>

namespace quillix {

// The personal epoch of an explicit storage folder: the whole text of its
// "privacy-reset-generation-v1.txt" when that is a UUID, untrimmed;
// "initial" for anything else, also a missing or unreadable file.
std::string epochOfStorageFolder(const std::filesystem::path& folder);

}  // namespace quillix
