#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillix {

// Corrected spellings for typed pinyin letters with a typing error: a letter
// missing, one too many, two neighbours exchanged, or two letters missing. A
// segmentation search over the input repairs pieces into syllables, charging
// each repair and favouring spellings the frequency function knows. Read-only
// after construction.
class PinyinCorrection {
 public:
  struct Proposal {
    std::string spelling;
    int edits = 0;
    // The summed repair costs, without the frequency term.
    double cost = 0;
  };
  using Frequency = std::function<std::uint32_t(const std::string&)>;

  PinyinCorrection(std::set<std::string> syllables, Frequency frequency);
  ~PinyinCorrection();
  PinyinCorrection(const PinyinCorrection&) = delete;
  PinyinCorrection& operator=(const PinyinCorrection&) = delete;

  // Best first, at most min(limit, 64), each spelling once; none for fewer
  // than 4 or more than 96 bytes, anything but "a" to "z", or a limit below 1.
  std::vector<Proposal> proposals(std::string_view text, int limit) const;

  const std::set<std::string>& syllables() const { return syllables_; }

 private:
  struct Edge {
    std::string syllable;
    double cost = 0;
    int edits = 0;
  };

  // The states of the last search, by input position.
  struct Search;

  // The text cuts into consecutive syllables of 1 to 6 letters.
  bool valid(std::string_view text) const;
  bool isSyllable(std::string_view piece) const { return lookup_.count(piece) > 0; }
  double logFrequency(const std::string& spelling) const;

  std::set<std::string> syllables_;
  Frequency frequency_;
  // For a damaged piece as typed, the syllables it may stand for.
  std::unordered_map<std::string, std::vector<Edge>> repairs_;
  std::unordered_set<std::string_view> lookup_;
  // Each letter typed repeats the search of the letters before it: the
  // states of positions that the common front of two inputs fills are the
  // same, so the last search's are kept and the next one starts after them.
  mutable std::mutex searchLock_;
  mutable std::unique_ptr<Search> lastSearch_;
};

}  // namespace quillix
