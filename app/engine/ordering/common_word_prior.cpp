#include "app/engine/ordering/common_word_prior.h"

namespace quillix {

std::unique_ptr<CommonWordPrior> CommonWordPrior::open(const std::filesystem::path& file) {
  auto counts = files::PhraseCountFile::open(file, maximumBytes);
  if (!counts) return nullptr;
  return std::unique_ptr<CommonWordPrior>(new CommonWordPrior(std::move(counts)));
}

std::uint64_t CommonWordPrior::frequency(std::string_view text) {
  if (auto found = cache_.find(text); found != cache_.end()) return found->second;
  const auto value = counts_->count(text);
  if (cache_.size() >= cacheCapacity) cache_.clear();
  cache_.emplace(std::string(text), value);
  return value;
}

}  // namespace quillix
