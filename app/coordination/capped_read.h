#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "platform/bytes.h"

namespace quillix {

// The file's bytes within `cap`; Failure<InputDataError>(oversized) beyond
// it, nothing when the file is missing (or vanishes before it is opened).
// Throws Failure<InputDataError>(invalidRecord) for an item that is not a
// regular file and Failure<FileError> for other file system errors.
std::optional<Bytes> readCapped(const std::filesystem::path& file, std::size_t cap);

}  // namespace quillix
