#pragma once

#include <filesystem>

namespace quillix::files {

// The same path without trailing separators. With one, the system resolves a
// symbolic link in the last component's place instead of acting on the link.
inline std::filesystem::path withoutTrailingSeparators(std::filesystem::path path) {
  while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

}  // namespace quillix::files
