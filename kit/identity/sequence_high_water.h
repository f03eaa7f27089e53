#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/encoding/uuid.h"

namespace quillix {

// The largest sequence number this device was handed, kept in a file of its
// own beside the identity record, so that an old copy of the record coming
// back (a restored keyring) cannot hand the same numbers out again.
class SequenceHighWater {
 public:
  static constexpr std::size_t kFileCap = 4096;

  explicit SequenceHighWater(std::filesystem::path file) : file_(std::move(file)) {}

  // The mark of `device`; 0 for a file that is absent, unreadable, too large,
  // damaged or for another device (it is rewritten at the next reservation).
  std::uint64_t read(const encoding::Uuid& device) const;
  // Replaces the file whole, 0600; the file system's error on failure.
  void write(const encoding::Uuid& device, std::uint64_t sequence) const;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace quillix
