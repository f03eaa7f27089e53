#pragma once

#include <filesystem>

namespace quillix::files {

// Readies a file that a database library then opens by name. A symbolic
// link in its place fails with `symbolicLink`, a pipe, folder or device with
// `notRegularFile`, so the library never blocks on or writes through one.
// With `create`, a missing file is made 0600 before anyone opens it, and the
// library gives its side files the same mode; an existing file is set to
// 0600. The file itself is never opened: closing a descriptor of a file
// drops every POSIX lock this process holds on it, which would leave another
// connection of this process running unlocked.
void preparePrivateStoreFile(const std::filesystem::path& file, bool create);

}  // namespace quillix::files
