#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillix::pinyin {

// A corrected spelling of mistyped pinyin letters.
struct RepairProposal {
  std::string spelling;  // syllables written together
  std::int32_t edits = 0;
  double cost = 0;
};

// Proposes corrected spellings of a run of pinyin letters typed with a letter
// left out (or two), one too many, or two neighbours swapped, over a set of
// valid syllables. Read-only once built, so any number of threads may share
// one instance (the frequency function, when given, must allow that too).
class Corrector {
 public:
  struct Edge {
    std::string syllable;
    double cost = 0;
    std::int32_t edits = 0;
  };
  // How common a spelling is; the prior terms are 0 without one.
  using Frequency = std::function<std::uint64_t(const std::string&)>;

  Corrector(const std::set<std::string>& syllables, Frequency frequency);

  const std::set<std::string>& syllables() const { return syllables_; }

  // The text cut, from its first byte to its last, into syllables of 1 to 6
  // bytes.
  bool valid_spelling(std::string_view text) const;

  // Corrected spellings of 4 to 96 letters a-z, best first, at most
  // min(limit, 64), never the input itself, never a spelling twice.
  std::vector<RepairProposal> proposals(std::string_view input, std::size_t limit) const;

 private:
  struct State;
  using Column = std::vector<State>;

  bool syllable(std::string_view text) const { return syllables_.contains(std::string(text)); }
  double prior(const std::string& spelling) const;
  std::vector<Edge> edgesOf(std::string_view piece) const;
  std::vector<RepairProposal> latticeProposals(std::string_view input, int budget) const;
  std::vector<RepairProposal> transpositions(std::string_view input, int budget) const;
  std::vector<RepairProposal> deletions(std::string_view input) const;

  std::set<std::string> syllables_;
  Frequency frequency_;
  std::unordered_map<std::string, std::vector<Edge>> repairs_;
};

}  // namespace quillix::pinyin
