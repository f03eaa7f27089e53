#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillix::bridge {

using Reading = std::string;
using WordKey = std::pair<Reading, std::string>;

// A text with the weight learned for it under one reading key.
struct TextWeight {
  std::string_view text;
  std::uint64_t weight;
};

// The learned weights keyed by normalised reading and text. A key costs a
// lookup, not a walk over everything learned: pinyin keys are a range of the
// ordered entries, and nine-key keys go through an index from the digits of
// each reading, built on first use after the entries changed.
class LearnedPreferences {
 public:
  using Entries = std::map<WordKey, std::uint64_t>;

  const Entries& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

  void set(const WordKey& word, std::uint64_t weight);
  void replace(Entries entries);
  void clear();

  // The texts learned under a normalised reading, sorted by text.
  std::vector<TextWeight> underReading(const std::string& reading) const;

  // The texts whose reading spells these keypad digits, each with its
  // greatest weight among those readings, sorted by text. Valid until the
  // entries change.
  std::span<const TextWeight> underDigits(std::string_view digits) const;

 private:
  using DigitIndex = std::map<std::string, std::vector<TextWeight>, std::less<>>;
  const DigitIndex& digitIndex() const;

  Entries entries_;
  mutable std::optional<DigitIndex> digits_;
};

}  // namespace quillix::bridge
