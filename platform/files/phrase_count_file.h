#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/files/mapped_file.h"

namespace quillix::files {

// A list of phrase counts, mapped and searched in place: one phrase a line,
// a tab, its count in decimal digits, lines sorted by the phrase's bytes.
class PhraseCountFile {
 public:
  // None when the file cannot be read, is empty or is larger than `maximumBytes`.
  static std::unique_ptr<PhraseCountFile> open(const std::filesystem::path& file, std::size_t maximumBytes);

  // 0 for a phrase the list lacks or whose number cannot be read.
  std::uint64_t count(std::string_view phrase) const;

 private:
  explicit PhraseCountFile(MappedFile data) : data_(std::move(data)) {}

  MappedFile data_;
};

}  // namespace quillix::files
