#pragma once

#include <filesystem>
#include <functional>

namespace quillix::clipboardLiveFiles {

// Runs `read`; when it fails because the file no longer opens under its key
// or no longer decodes, moves `file` aside as `file` + ".damaged" (replacing
// an older one, never through a link) and answers false; a link in the
// file's place is moved aside itself as `file` + ".link". Other failures pass
// on. The caller holds the lock that guards the file.
bool readOrSetAside(const std::filesystem::path& file, const std::function<void()>& read);

}  // namespace quillix::clipboardLiveFiles
