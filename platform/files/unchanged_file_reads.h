#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

#include "platform/bytes.h"

namespace quillix::files {

// For small files that every key consults (the personal epoch, the
// preferences): the content of the last read again while the file looks the
// same from outside (`FileVersion`) and that read came well after the file's
// last change, so that a change within the time stamp's resolution cannot
// hide; otherwise, and for anything but a regular file, it is read afresh
// with `read`, whose failures it shares (a link is refused; a failure is not
// remembered), except that a missing file gives null rather than a thrown
// `notFound`.
// Process-wide and safe from any thread. The same content object is given
// while the file is unchanged, so a caller may keep what it derived from it.
// Null for a missing file.
std::shared_ptr<const Bytes> readUnlessUnchanged(const std::filesystem::path& path, std::size_t cap);

}  // namespace quillix::files
