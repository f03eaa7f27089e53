#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/bytes.h"

namespace quillix {

// The personal epoch of one folder, captured when a piece of work starts:
// the exact bytes of its epoch file, or nothing when that could not be read.
// Work that writes personal data proves before and after each write that the
// file still holds those bytes, so a reset in between stops it.
class PersonalDataEpoch {
 public:
  static constexpr std::string_view fileName = "privacy-reset-generation-v1.txt";
  // A larger file is unusable and counts as absent.
  static constexpr std::size_t byteLimit = 4096;

  // Reads the file once; never fails.
  explicit PersonalDataEpoch(const std::filesystem::path& directory);

  const std::filesystem::path& file() const { return file_; }
  const std::optional<Bytes>& captured() const { return captured_; }

  // Throws Failure<InputDataError>(invalidRecord) unless the file holds the
  // captured bytes again; absent on both reads counts as unchanged.
  void requireCurrent() const;

  // The content of an epoch file, or nothing when it is missing, unreadable
  // or larger than the limit.
  static std::optional<Bytes> read(const std::filesystem::path& file);

 private:
  std::filesystem::path file_;
  std::optional<Bytes> captured_;
};

}  // namespace quillix
