#pragma once

#include <cstdint>
#include <filesystem>

namespace quillix::files {

// What a file looks like from outside, to notice that it changed between
// two looks. Taken with lstat: a symbolic link is described, not its target.
struct FileVersion {
  bool exists = false;
  // A regular file, not a folder, link or other kind of item.
  bool regularFile = false;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;

  friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

// A missing file gives a version with `exists` false; other failures `ioFailure`.
FileVersion versionOf(const std::filesystem::path& path);

}  // namespace quillix::files
