#pragma once

#include <cstddef>
#include <filesystem>

#include "platform/bytes.h"

namespace quillix::files {

// Reads a regular file of at most `cap` bytes. Reads no more than cap + 1
// bytes whatever size the file reports, and fails with `oversized` beyond
// the cap, `notFound`, `notRegularFile` or `ioFailure`.
Bytes read(const std::filesystem::path& path, std::size_t cap);

// Replaces `path` whole: a temporary file 0600 in the same folder, written,
// flushed to disk and renamed over the target. A reader sees the old or the
// new content, never a mix; on failure the old file stays. A symbolic link at
// `path` is replaced, never written through.
void writeAtomically(const std::filesystem::path& path, ByteView data);

}  // namespace quillix::files
