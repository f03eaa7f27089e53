#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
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
    // Into syllables_.
    std::string_view syllable;
    double cost = 0;
    int edits = 0;
  };
  // A piece of 1 to 7 letters "a" to "z", 5 bits a letter: only such pieces
  // are ever looked up.
  using PieceCode = std::uint64_t;

  // The states of the last search, by input position.
  struct Search;

  // A syllable or the front of one, by code.
  struct SyllableSlot {
    PieceCode code = 0;  // 0 for a free slot
    std::string_view syllable;  // into syllables_; empty for a front only
  };
  const SyllableSlot* front(PieceCode piece) const;
  const std::string_view* syllable(PieceCode piece) const {
    const auto* slot = front(piece);
    return slot && !slot->syllable.empty() ? &slot->syllable : nullptr;
  }
  double logFrequency(const std::string& spelling) const;
  // The search over positions after kept, the states up to kept already in place.
  void extend(Search& search, std::size_t kept) const;

  std::set<std::string> syllables_;
  Frequency frequency_;
  // For a damaged piece as typed, the syllables it may stand for.
  std::unordered_map<PieceCode, std::vector<Edge>> repairs_;
  // Open addressing over the syllables of up to 7 letters "a" to "z" and
  // their fronts, so that a walk over typed letters stops where no syllable
  // goes on.
  std::vector<SyllableSlot> lookup_;
  int lookupBits_ = 0;
  // Each letter typed repeats the search of the letters before it: the
  // states of positions that the common front of two inputs fills are the
  // same, so the last search's are kept and the next one starts after them.
  mutable std::mutex searchLock_;
  mutable std::unique_ptr<Search> lastSearch_;
};

}  // namespace quillix
