#include "batch/learned_preferences.h"

#include "nine_key/nine_path.h"

namespace quillix::bridge {

void LearnedPreferences::set(const WordKey& word, std::uint64_t weight) {
  entries_[word] = weight;
  digits_.reset();
}

void LearnedPreferences::replace(Entries entries) {
  entries_ = std::move(entries);
  digits_.reset();
}

void LearnedPreferences::clear() {
  entries_.clear();
  digits_.reset();
}

std::vector<TextWeight> LearnedPreferences::underReading(const std::string& reading) const {
  std::vector<TextWeight> found;
  for (auto it = entries_.lower_bound(WordKey{reading, {}}); it != entries_.end() && it->first.first == reading; ++it)
    found.push_back({it->first.second, it->second});
  return found;
}

std::span<const TextWeight> LearnedPreferences::underDigits(std::string_view digits) const {
  const auto& index = digitIndex();
  const auto found = index.find(digits);
  if (found == index.end()) return {};
  return found->second;
}

const LearnedPreferences::DigitIndex& LearnedPreferences::digitIndex() const {
  if (digits_) return *digits_;
  std::map<std::string, std::map<std::string_view, std::uint64_t>> greatest;
  for (const auto& [word, weight] : entries_) {
    auto& slot = greatest[pinyin::nine_reading(word.first)][word.second];
    if (weight > slot) slot = weight;
  }
  DigitIndex& index = digits_.emplace();
  for (auto& [code, texts] : greatest) {
    auto& list = index[code];
    list.reserve(texts.size());
    for (const auto& [text, weight] : texts) list.push_back({text, weight});
  }
  return index;
}

}  // namespace quillix::bridge
