#pragma once

#include <exception>
#include <filesystem>

namespace quillix {

// Whether a failure to read a learning state file says its content is
// damaged (unreadable JSON, a record that does not hold), as opposed to one
// that may pass or that a newer version wrote (a held lock, another personal
// epoch, a format this build does not know, the file system).
bool isDamagedState(const std::exception_ptr& error);

// Moves a damaged state file to `aside` in place of an older one there, so
// that learning goes on from what is intact instead of refusing every later
// write until a personal data reset; the log says so once, when it moves.
void setAsideDamagedState(const std::filesystem::path& file, const std::filesystem::path& aside);

}  // namespace quillix
