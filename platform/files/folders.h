#pragma once

#include <filesystem>

namespace quillix::files {

// Makes `folder` and any missing parents with mode 0700 and forces `folder`
// itself to 0700. A symbolic link in the place of `folder` fails with
// `symbolicLink`, another kind of file with `notRegularFile`.
void createPrivateFolder(const std::filesystem::path& folder);

// Removes a file, a symbolic link (never its target) or a whole folder tree
// whose links are removed, never followed. False when nothing was there.
bool removeItem(const std::filesystem::path& path);

}  // namespace quillix::files
