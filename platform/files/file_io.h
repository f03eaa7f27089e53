#pragma once

#include <cstddef>
#include <filesystem>

#include "platform/bytes.h"

namespace quillix::files {

// Reads a regular file of at most `cap` bytes. Reads no more than cap + 1
// bytes whatever size the file reports, and fails with `oversized` beyond
// the cap, `notFound`, `notRegularFile` or `ioFailure`. A symbolic link in
// the last component's place fails with `symbolicLink`: the check is the
// open, so no link can slip in between, and nobody who can plant a link can
// make personal data be read from elsewhere. A link in a parent folder is
// the caller's choice of place and is followed.
Bytes read(const std::filesystem::path& path, std::size_t cap);

// The same, following a link at the path: only for read-only data that the
// system or the application bundle provides, which packaging may place as a
// link (the system's release file, dictionaries, the bundle's resources).
Bytes readFollowingLinks(const std::filesystem::path& path, std::size_t cap);

// Replaces `path` whole: a temporary file 0600 in the same folder, written,
// flushed to disk and renamed over the target. A reader sees the old or the
// new content, never a mix; on failure the old file stays. A symbolic link at
// `path` is replaced, never written through. The temporary's name carries
// the writer's process id; a write removes the temporaries in its folder
// whose writers are gone, so a writer killed half way leaves nothing for
// long.
void writeAtomically(const std::filesystem::path& path, ByteView data);

// Removes every temporary that writes of `path` left behind, whoever wrote
// them: only for callers whose lock excludes every other writer of `path`.
void removeTemporariesOf(const std::filesystem::path& path);

}  // namespace quillix::files
