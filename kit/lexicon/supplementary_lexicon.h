#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillix {

// (input, text) pairs given at construction, each input normalised into a
// trigger of lower-case Latin pieces, looked up by typed letters or by their
// keypad digits. A plain value, fixed once built.
class SupplementaryLexicon {
 public:
  struct Entry {
    // Pieces of "a" to "z" joined by single spaces, 2 to 64 characters.
    std::string trigger;
    // 1 to 256 characters, as given.
    std::string text;
  };
  struct Pair {
    std::string input;
    std::string text;
  };

  static constexpr std::size_t mostPairs = 4096;
  static constexpr std::size_t longestInput = 128;
  static constexpr std::size_t longestText = 256;
  static constexpr std::size_t shortestTrigger = 2;
  static constexpr std::size_t longestTrigger = 64;
  static constexpr std::size_t mostMatches = 16;

  // Pairs that cannot be used are left out.
  explicit SupplementaryLexicon(const std::vector<Pair>& pairs = {});

  // The entries for typed letters, or typed keypad digits; at most 16.
  std::vector<Entry> matches(std::string_view input, bool nineKey) const;

  // The trigger an input normalises to; none when it is refused.
  static std::optional<std::string> trigger(std::string_view input);

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
  // Indices into `entries_`, by trigger without spaces and by its keypad code.
  std::map<std::string, std::vector<std::size_t>> letters_;
  std::map<std::string, std::vector<std::size_t>> numbers_;
};

}  // namespace quillix
