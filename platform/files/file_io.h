#pragma once

#include <cstddef>
#include <filesystem>

#include "platform/bytes.h"

namespace quillix::files {

// Reads a regular file of at most `cap` bytes. Reads no more than cap + 1
// bytes whatever size the file reports, and fails with `oversized` beyond
// the cap, `notFound`, `notRegularFile` or `ioFailure`.
Bytes read(const std::filesystem::path& path, std::size_t cap);

// The same, refusing a symbolic link in the last component's place with
// `symbolicLink`: the check is the open, so no link can slip in between.
Bytes readWithoutFollowing(const std::filesystem::path& path, std::size_t cap);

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
