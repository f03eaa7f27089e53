#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/bytes.h"
#include "platform/files/file_lock.h"

namespace quillix {

// The file at `path` within `cap`, never through a symbolic link in its
// place, or nothing when it is missing. A link or an item that is no regular
// file is Failure<InputDataError>(invalidRecord), more than `cap` bytes
// oversized; other file system errors pass through.
std::optional<Bytes> readUnlinkedFile(const std::filesystem::path& path, std::size_t cap);

// The ".json" items of the producer folder (links among them), in byte order
// of their names; oversized when there are more than `limit`.
std::vector<std::filesystem::path> listProducerFiles(const std::filesystem::path& folder, std::size_t limit);

// How many ".json" items the folder holds.
std::size_t countProducerFiles(const std::filesystem::path& folder);

// "producer.lock" of the folder, taken without waiting.
files::FileLock takeProducerLock(const std::filesystem::path& folder);

}  // namespace quillix
