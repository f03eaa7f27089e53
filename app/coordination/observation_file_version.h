#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/json/json.h"

namespace quillix {

// One version of a learning file on disk, read before the file is and
// compared before a write, so a writer notices another process's change.
struct ObservationFileVersion {
  bool exists = false;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  // Seconds since 2001-01-01 00:00:00 UTC.
  std::optional<double> modified;

  // A missing file gives `exists` false with zeros. Throws
  // Failure<InputDataError>(invalidRecord) for a folder, a link or any other
  // item that is not a regular file, and Failure<FileError> otherwise.
  static ObservationFileVersion read(const std::filesystem::path& file);

  // "exists", "inode", "size" and, when present, "modified".
  json::Value toJson() const;
  static ObservationFileVersion fromJson(const json::Value& value);

  friend bool operator==(const ObservationFileVersion&, const ObservationFileVersion&) = default;
};

}  // namespace quillix
