#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "kit/clipboard/local/clipboard_cache_error.h"
#include "platform/bytes.h"

namespace quillix {

// The file operations both clipboard caches share.

// The file's bytes, or nothing when there is no file; more than `cap` bytes
// fail with `overCap`, other file failures pass through.
std::optional<Bytes> readCacheFile(const std::filesystem::path& file, std::size_t cap, ClipboardCacheError overCap);
// Replaces the file whole, 0600 from the start, in a folder forced to 0700.
void writeCacheFile(const std::filesystem::path& file, ByteView bytes);
// Removes the file when there is one.
void clearCacheFile(const std::filesystem::path& file);

}  // namespace quillix
