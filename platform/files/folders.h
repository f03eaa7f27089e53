#pragma once

#include <filesystem>

namespace quillix::files {

// Makes `folder` and any missing parents with mode 0700 and forces `folder`
// itself to 0700. A symbolic link in the place of `folder` fails with
// `symbolicLink`, another kind of file with `notRegularFile`.
void createPrivateFolder(const std::filesystem::path& folder);

// Sets every folder below and including `folder` to 0700 and every file to
// 0600, through paths only: no file is opened, so no lock another part of
// this process holds on one is dropped. Links are neither changed nor
// followed; what vanishes meanwhile is skipped.
void makeTreePrivate(const std::filesystem::path& folder);

// Removes a file, a symbolic link (never its target) or a whole folder tree
// whose links are removed, never followed. False when nothing was there.
bool removeItem(const std::filesystem::path& path);

}  // namespace quillix::files
