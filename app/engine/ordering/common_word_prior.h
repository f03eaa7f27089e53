#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files/phrase_count_file.h"

namespace quillix {

// How common a phrase is, from the shipped phrase list (a phrase count file),
// remembering the last texts asked about. Main queue only: the cache is not
// locked.
class CommonWordPrior {
 public:
  static constexpr std::size_t maximumBytes = 8 * 1024 * 1024;
  static constexpr std::size_t cacheCapacity = 512;

  // None when the file cannot be read, is empty or is larger than 8 MiB.
  static std::unique_ptr<CommonWordPrior> open(const std::filesystem::path& file);

  // 0 for a phrase the list lacks or whose number cannot be read.
  std::uint64_t frequency(std::string_view text);
  std::size_t cachedCount() const { return cache_.size(); }

 private:
  explicit CommonWordPrior(std::unique_ptr<files::PhraseCountFile> counts) : counts_(std::move(counts)) {}

  std::unique_ptr<files::PhraseCountFile> counts_;
  std::map<std::string, std::uint64_t, std::less<>> cache_;
};

}  // namespace quillix
