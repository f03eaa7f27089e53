#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace quillix::testing {

// Writes `content` to `path`, making the folders above it.
void placeFile(const std::filesystem::path& path, std::string_view content = "personal");
// The whole content of a file of at most 1 MiB.
std::string contentOf(const std::filesystem::path& path);
// The permission bits of the item itself (a link is not followed).
unsigned modeOf(const std::filesystem::path& path);
// The names in a folder.
std::set<std::string> namesIn(const std::filesystem::path& folder);
// Whether anything is there, a dangling link included.
bool present(const std::filesystem::path& path);

}  // namespace quillix::testing
