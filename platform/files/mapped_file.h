#pragma once

#include <cstddef>
#include <filesystem>

#include "platform/bytes.h"

namespace quillix::files {

// The bytes of a regular file, mapped read-only where the file system allows
// it and read whole otherwise (then at most `fallbackCap` bytes, else
// `oversized`). Fails with `notFound`, `notRegularFile` or `ioFailure`.
// The mapping lives as long as the object; the file's later changes are not
// guarded against, so only files that nobody rewrites in place are mapped.
class MappedFile {
 public:
  MappedFile(const std::filesystem::path& path, std::size_t fallbackCap);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  ByteView bytes() const { return mapped_ != nullptr ? ByteView(mapped_, mappedSize_) : ByteView(copy_); }
  bool isMapped() const { return mapped_ != nullptr; }

 private:
  void unmap() noexcept;

  const std::uint8_t* mapped_ = nullptr;
  std::size_t mappedSize_ = 0;
  Bytes copy_;
};

}  // namespace quillix::files
