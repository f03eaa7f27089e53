#pragma once

#include <filesystem>

namespace quillix::files {

// When a symbolic link stands where a store keeps `file`, renames the link
// itself (never its target) to `file` + ".link", in place of one set aside
// before, writes that once to the log and returns true; the store then goes
// on as without the file instead of refusing every later write. False, and
// nothing done, when no link is there. Throws Failure<FileError>(ioFailure)
// when the path cannot be looked at or the link cannot be moved. Callers
// hold the store's lock, so that no writer's new file is moved instead.
bool setAsideLink(const std::filesystem::path& file);

}  // namespace quillix::files
