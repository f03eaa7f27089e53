#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quillix {

// The identity of one watched file at one moment: a file replaced by an
// atomic rename has a new inode even when its bytes are the same.
struct LearningRefreshStamp {
  struct Modified {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    friend bool operator==(const Modified&, const Modified&) = default;
  };

  bool exists = false;
  std::uint64_t size = 0;
  std::uint64_t inode = 0;
  std::optional<Modified> modified;

  // The absent stamp for a missing file. Throws Failure<InputDataError>
  // (invalidRecord) for anything but a regular file, a link included, and
  // Failure<FileError> for other refusals of the file system.
  static LearningRefreshStamp read(const std::filesystem::path& file);

  friend bool operator==(const LearningRefreshStamp&, const LearningRefreshStamp&) = default;
};

}  // namespace quillix
