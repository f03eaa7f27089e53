#include "kit/lexicon/pinyin/pinyin_correction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_set>

namespace quillix {
namespace {

constexpr std::size_t shortestInput = 4;
constexpr std::size_t longestInput = 96;
constexpr std::size_t longestPiece = 7;
constexpr std::size_t longestValidPiece = 6;
constexpr std::size_t statesPerEditCount = 48;
constexpr std::size_t longestExchangedInput = 24;
constexpr int mostProposals = 64;
constexpr int mostSingleFinals = 32;
constexpr int mostFinals = 48;
constexpr std::size_t deletionsTaken = 4;

constexpr double missingLetterCost = 1.0;
constexpr double missingLettersCost = 2.0;
constexpr double exchangedCost = 1.1;
constexpr double extraLetterCost = 1.05;
constexpr double doubledExtraLetterCost = 0.9;
constexpr double partCost = 0.03;
constexpr double priorWeight = 0.003;
constexpr double exchangeEditWeight = 0.2;
constexpr double deletionCostWeight = 1.5;

constexpr int letterBits = 5;

std::uint64_t withLetter(std::uint64_t code, char letter) {
  return (code << letterBits) | static_cast<std::uint64_t>(letter - 'a' + 1);
}

std::optional<std::uint64_t> pieceCode(std::string_view piece) {
  if (piece.empty() || piece.size() > longestPiece) return std::nullopt;
  std::uint64_t code = 0;
  for (const char c : piece) {
    if (c < 'a' || c > 'z') return std::nullopt;
    code = withLetter(code, c);
  }
  return code;
}

std::size_t slotOf(std::uint64_t code, int bits) {
  return bits == 0 ? 0 : static_cast<std::size_t>((code * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

// The code of a piece of `length` letters without its letter at `position`.
std::uint64_t codeWithout(std::uint64_t code, std::size_t length, std::size_t position) {
  const auto after = letterBits * (length - 1 - position);
  return ((code >> (after + letterBits)) << after) | (code & ((std::uint64_t{1} << after) - 1));
}

// FNV-1a, so that a spelling's hash follows on from the hash of its front
// whatever syllables made either.
constexpr std::uint64_t emptyHash = 14695981039346656037ull;
std::uint64_t hashOn(std::uint64_t hash, std::string_view letters) {
  for (const char c : letters) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

// A spelling kept as its front and its last syllable, never joined.
struct Joined {
  std::string_view front;
  std::string_view last;

  std::size_t size() const { return front.size() + last.size(); }
};

// String order of two joined spellings.
int compare(Joined a, Joined b) {
  std::array<std::string_view, 2> left{a.front, a.last};
  std::array<std::string_view, 2> right{b.front, b.last};
  std::size_t i = 0;
  std::size_t j = 0;
  for (;;) {
    while (i < 2 && left[i].empty()) ++i;
    while (j < 2 && right[j].empty()) ++j;
    if (i == 2 || j == 2) return (j == 2) - (i == 2);
    const auto common = std::min(left[i].size(), right[j].size());
    if (const int order = std::memcmp(left[i].data(), right[j].data(), common)) return order;
    left[i].remove_prefix(common);
    right[j].remove_prefix(common);
  }
}

bool same(Joined a, Joined b) { return a.size() == b.size() && compare(a, b) == 0; }

// Open addressing from a hash to an entry number kept elsewhere, cleared by
// forgetting only the slots taken.
class EntryTable {
 public:
  // The entry under `hash` that `matches` accepts, else `fresh`, now entered.
  template <class Matches>
  std::pair<std::uint32_t, bool> findOrEnter(std::uint64_t hash, std::uint32_t fresh, Matches matches) {
    if (2 * (taken_.size() + 1) > slots_.size()) grow();
    const auto mask = slots_.size() - 1;
    for (auto i = spread(hash) & mask;; i = (i + 1) & mask) {
      auto& slot = slots_[i];
      if (slot.entry == 0) {
        slot = {hash, fresh + 1};
        taken_.push_back(static_cast<std::uint32_t>(i));
        return {fresh, true};
      }
      if (slot.hash == hash && matches(slot.entry - 1)) return {slot.entry - 1, false};
    }
  }

  template <class Matches>
  std::optional<std::uint32_t> find(std::uint64_t hash, Matches matches) const {
    if (slots_.empty()) return std::nullopt;
    const auto mask = slots_.size() - 1;
    for (auto i = spread(hash) & mask;; i = (i + 1) & mask) {
      const auto& slot = slots_[i];
      if (slot.entry == 0) return std::nullopt;
      if (slot.hash == hash && matches(slot.entry - 1)) return slot.entry - 1;
    }
  }

  void clear() {
    for (const auto i : taken_) slots_[i] = {};
    taken_.clear();
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t entry = 0;  // the entry number + 1; 0 is free
  };

  static std::size_t spread(std::uint64_t hash) { return static_cast<std::size_t>(hash ^ (hash >> 29)); }

  void grow() {
    std::vector<Slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
    std::swap(old, slots_);
    taken_.clear();
    const auto mask = slots_.size() - 1;
    for (const auto& slot : old) {
      if (slot.entry == 0) continue;
      auto i = spread(slot.hash) & mask;
      while (slots_[i].entry != 0) i = (i + 1) & mask;
      slots_[i] = slot;
      taken_.push_back(static_cast<std::uint32_t>(i));
    }
  }

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> taken_;
};

// Whether texts that differ from the typed one in one stretch cut into
// consecutive syllables of 1 to 6 letters: the typed text's own cuts from its
// start and to its end settle all but the pieces around the stretch.
template <class Front>
class Cuts {
 public:
  Cuts(Front front, std::string_view text) : front_(front) {
    const auto n = text.size();
    fromStart_[0] = true;
    for (std::size_t s = 0; s < n; ++s) {
      if (!fromStart_[s]) continue;
      std::uint64_t code = 0;
      for (std::size_t e = s + 1; e <= std::min(s + longestValidPiece, n); ++e) {
        code = withLetter(code, text[e - 1]);
        const auto* slot = front_(code);
        if (!slot) break;
        if (!slot->syllable.empty()) fromStart_[e] = true;
      }
    }
    toEnd_[n] = true;
    for (std::size_t s = n; s-- > 0;) {
      std::uint64_t code = 0;
      for (std::size_t e = s + 1; e <= std::min(s + longestValidPiece, n) && !toEnd_[s]; ++e) {
        code = withLetter(code, text[e - 1]);
        const auto* slot = front_(code);
        if (!slot) break;
        toEnd_[s] = toEnd_[e] && !slot->syllable.empty();
      }
    }
  }

  // `changed` is the typed text before `from`, and from `to` on it is the
  // typed text from `to + shift` on.
  bool valid(std::string_view changed, std::size_t from, std::size_t to, std::size_t shift) const {
    std::array<bool, longestInput + 1> reached{};
    const auto start = from >= longestValidPiece ? from - longestValidPiece + 1 : 0;
    for (std::size_t q = start; q <= from; ++q) reached[q] = fromStart_[q];
    for (std::size_t a = start; a < to; ++a) {
      if (!reached[a]) continue;
      std::uint64_t code = 0;
      for (std::size_t e = a + 1; e <= std::min(a + longestValidPiece, changed.size()); ++e) {
        code = withLetter(code, changed[e - 1]);
        const auto* slot = front_(code);
        if (!slot) break;
        if (!slot->syllable.empty()) reached[e] = true;
      }
    }
    for (std::size_t q = to; q <= changed.size(); ++q)
      if (reached[q] && toEnd_[q + shift]) return true;
    return false;
  }

 private:
  Front front_;
  std::array<bool, longestInput + 1> fromStart_{};
  std::array<bool, longestInput + 1> toEnd_{};
};

// One partial segmentation of a settled position; its spelling lies in the
// search's letters.
struct State {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  std::uint64_t hash = emptyHash;
  int edits = 0;
  int parts = 0;
  double cost = 0;
  double prior = 0;
};

double scoreOf(double cost, int parts, double prior) { return cost + partCost * parts - prior; }

// A state reaching a position that is not settled yet: a settled state's
// spelling followed by one syllable.
struct Reach {
  std::uint32_t frontOffset = 0;
  std::uint32_t frontLength = 0;
  std::string_view syllable;
  std::uint64_t hash = 0;
  int edits = 0;
  int parts = 0;
  double cost = 0;
  double prior = 0;
  double score = 0;
  // ln(1 + frequency) of the spelling, the same for every twin.
  double logFrequency = 0;
};

// The states reaching one position, each spelling and edit count once: the
// better twin stays, the earlier one on a tie.
struct Pending {
  std::vector<Reach> reaches;
  EntryTable twins;

  void clear() {
    reaches.clear();
    twins.clear();
  }
};

// The lanes of the positions a start's pieces reach: one more than the
// longest piece, so that a position's lane is free once it is settled.
constexpr std::size_t lanes = longestPiece + 1;

bool lettersOnly(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::string without(std::string_view text, std::size_t position) {
  std::string left(text);
  left.erase(position, 1);
  return left;
}

// Higher rank first, ties by spelling.
void rankProposals(std::vector<std::pair<double, PinyinCorrection::Proposal>>& ranked) {
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second.spelling < b.second.spelling;
  });
}

}  // namespace

struct PinyinCorrection::Search {
  std::string text;
  int budget = 0;
  // Settled states by position, and where each position's spellings end in
  // letters: a later position's are all after an earlier one's.
  std::vector<std::vector<State>> positions;
  std::vector<std::uint32_t> lettersEnd;
  std::string letters;

  // Scratch of one search.
  std::array<Pending, lanes> pending;
  std::vector<Reach> priorSpellings;
  EntryTable priors;
  std::vector<Edge> edges;
  std::vector<std::uint32_t> group;
  std::string spelling;

  Joined spellingOf(const Reach& reach) const {
    return {std::string_view(letters).substr(reach.frontOffset, reach.frontLength), reach.syllable};
  }
  std::string_view spellingOf(const State& state) const {
    return std::string_view(letters).substr(state.offset, state.length);
  }

  // The best states per edit count, the groups in edit order, with their
  // spellings written out.
  void settle(std::size_t position);
};

void PinyinCorrection::Search::settle(std::size_t position) {
  auto& lane = pending[position % lanes];
  auto& states = positions[position];
  const auto better = [&](std::uint32_t a, std::uint32_t b) {
    const auto& ra = lane.reaches[a];
    const auto& rb = lane.reaches[b];
    if (ra.score != rb.score) return ra.score < rb.score;
    return compare(spellingOf(ra), spellingOf(rb)) < 0;
  };
  for (int edits = 0; edits <= budget; ++edits) {
    group.clear();
    for (std::uint32_t i = 0; i < lane.reaches.size(); ++i)
      if (lane.reaches[i].edits == edits) group.push_back(i);
    const auto kept = std::min(group.size(), statesPerEditCount);
    std::partial_sort(group.begin(), group.begin() + static_cast<std::ptrdiff_t>(kept), group.end(), better);
    for (std::size_t k = 0; k < kept; ++k) {
      const auto& reach = lane.reaches[group[k]];
      const auto offset = static_cast<std::uint32_t>(letters.size());
      letters.append(letters, reach.frontOffset, reach.frontLength);
      letters.append(reach.syllable);
      states.push_back({offset, static_cast<std::uint32_t>(letters.size() - offset), reach.hash, reach.edits,
                        reach.parts, reach.cost, reach.prior});
    }
  }
  lettersEnd[position] = static_cast<std::uint32_t>(letters.size());
  lane.clear();
}

PinyinCorrection::~PinyinCorrection() = default;

PinyinCorrection::PinyinCorrection(std::set<std::string> syllables, Frequency frequency)
    : syllables_(std::move(syllables)), frequency_(std::move(frequency)) {
  std::vector<std::pair<PieceCode, std::string_view>> fronts;
  for (const auto& syllable : syllables_) {
    if (!pieceCode(syllable)) continue;
    for (std::size_t length = 1; length <= syllable.size(); ++length)
      fronts.emplace_back(*pieceCode(std::string_view(syllable).substr(0, length)),
                          length == syllable.size() ? std::string_view(syllable) : std::string_view());
  }
  while ((std::size_t{1} << lookupBits_) < 2 * fronts.size() + 1) ++lookupBits_;
  lookup_.resize(std::size_t{1} << lookupBits_);
  for (const auto& [code, syllable] : fronts) {
    auto i = slotOf(code, lookupBits_);
    while (lookup_[i].code != 0 && lookup_[i].code != code) i = (i + 1) & (lookup_.size() - 1);
    lookup_[i].code = code;
    if (!syllable.empty()) lookup_[i].syllable = syllable;
  }
  // A key that is no piece of letters is never looked up.
  const auto enter = [this](const std::string& key, const std::string& syllable, double cost, int edits) {
    if (const auto code = pieceCode(key)) repairs_[*code].push_back({syllable, cost, edits});
  };
  for (const auto& syllable : syllables_) {
    const auto n = syllable.size();
    if (n < 2) continue;
    if (n > 2) {
      for (std::size_t j = 0; j < n; ++j)
        for (std::size_t k = j + 1; k < n; ++k) enter(without(without(syllable, k), j), syllable, missingLettersCost, 2);
    }
    for (std::size_t i = 0; i < n; ++i) {
      enter(without(syllable, i), syllable, missingLetterCost, 1);
      if (i + 1 < n && syllable[i] != syllable[i + 1]) {
        auto exchanged = syllable;
        std::swap(exchanged[i], exchanged[i + 1]);
        enter(exchanged, syllable, exchangedCost, 1);
      }
    }
  }
}

const PinyinCorrection::SyllableSlot* PinyinCorrection::front(PieceCode piece) const {
  for (auto i = slotOf(piece, lookupBits_);; i = (i + 1) & (lookup_.size() - 1)) {
    if (lookup_[i].code == piece) return &lookup_[i];
    if (lookup_[i].code == 0) return nullptr;
  }
}

double PinyinCorrection::logFrequency(const std::string& spelling) const {
  return std::log1p(static_cast<double>(frequency_ ? frequency_(spelling) : 0));
}

void PinyinCorrection::extend(Search& search, std::size_t kept) const {
  const std::string_view text = search.text;
  const auto n = text.size();
  auto& edges = search.edges;
  // ln(1 + frequency) of each spelling met, asked once per search.
  const auto logFrequencyOf = [&](const Reach& reach) {
    const auto entry = static_cast<std::uint32_t>(search.priorSpellings.size());
    const auto [found, fresh] = search.priors.findOrEnter(reach.hash, entry, [&](std::uint32_t old) {
      return same(search.spellingOf(search.priorSpellings[old]), search.spellingOf(reach));
    });
    if (!fresh) return search.priorSpellings[found].logFrequency;
    const auto spelling = search.spellingOf(reach);
    search.spelling.assign(spelling.front);
    search.spelling.append(spelling.last);
    auto& entered = search.priorSpellings.emplace_back(reach);
    entered.logFrequency = logFrequency(search.spelling);
    return entered.logFrequency;
  };

  for (std::size_t s = kept > longestPiece ? kept - longestPiece : 0; s < n; ++s) {
    if (s > kept) search.settle(s);
    if (search.positions[s].empty()) continue;
    std::uint64_t code = 0;
    for (std::size_t e = s + 1; e <= std::min(s + longestPiece, n); ++e) {
      code = withLetter(code, text[e - 1]);
      if (e <= kept) continue;
      const auto length = e - s;
      edges.clear();
      if (const auto* itself = syllable(code)) edges.push_back({*itself, 0.0, 0});
      if (const auto found = repairs_.find(code); found != repairs_.end())
        edges.insert(edges.end(), found->second.begin(), found->second.end());
      if (length >= 2) {
        for (std::size_t j = 0; j < length; ++j)
          if (const auto* shorter = syllable(codeWithout(code, length, j)))
            edges.push_back({*shorter, extraLetterCost, 1});
      }
      if (edges.empty()) continue;
      auto& lane = search.pending[e % lanes];
      for (const auto& state : search.positions[s]) {
        const auto front = search.spellingOf(state);
        for (const auto& edge : edges) {
          const int edits = state.edits + edge.edits;
          if (edits > search.budget) continue;
          Reach next{state.offset, state.length, edge.syllable, hashOn(state.hash, edge.syllable), edits,
                     state.parts + 1, state.cost + edge.cost};
          const auto entry = static_cast<std::uint32_t>(lane.reaches.size());
          const auto twinHash = next.hash + static_cast<std::uint64_t>(edits) * 0x9E3779B97F4A7C15ull;
          const auto [found, fresh] = lane.twins.findOrEnter(twinHash, entry, [&](std::uint32_t old) {
            const auto& twin = lane.reaches[old];
            return twin.edits == edits && same(search.spellingOf(twin), {front, edge.syllable});
          });
          if (fresh) {
            next.logFrequency = logFrequencyOf(next);
            next.prior = state.prior + priorWeight * next.logFrequency;
            next.score = scoreOf(next.cost, next.parts, next.prior);
            lane.reaches.push_back(next);
            continue;
          }
          auto& twin = lane.reaches[found];
          next.logFrequency = twin.logFrequency;
          next.prior = state.prior + priorWeight * next.logFrequency;
          next.score = scoreOf(next.cost, next.parts, next.prior);
          if (twin.score > next.score) twin = next;
        }
      }
    }
  }
  if (n > kept) search.settle(n);
}

std::vector<PinyinCorrection::Proposal> PinyinCorrection::proposals(std::string_view text, int limit) const {
  const auto n = text.size();
  if (n < shortestInput || n > longestInput || limit < 1 || !lettersOnly(text)) return {};
  const int budget = n >= 6 ? 2 : 1;

  std::lock_guard guard(searchLock_);
  auto search = std::move(lastSearch_);
  // Positions up to the common front keep their states: every piece that
  // ends there lies inside it.
  std::size_t kept = 0;
  if (search && search->budget == budget) {
    const auto common = std::mismatch(text.begin(), text.end(), search->text.begin(), search->text.end()).first;
    kept = static_cast<std::size_t>(common - text.begin());
  } else {
    search = std::make_unique<Search>();
    search->budget = budget;
  }
  search->text = std::string(text);
  search->positions.resize(n + 1);
  search->lettersEnd.resize(n + 1);
  for (std::size_t p = kept + 1; p <= n; ++p) search->positions[p].clear();
  if (kept == 0) {
    search->positions[0] = {State{}};
    search->lettersEnd[0] = 0;
  }
  search->letters.resize(search->lettersEnd[kept]);
  search->priors.clear();
  search->priorSpellings.clear();
  extend(*search, kept);

  std::vector<Proposal> finals;
  for (const auto& state : search->positions[n]) {
    const auto spelling = search->spellingOf(state);
    if (state.edits >= 1 && spelling != text) finals.push_back({std::string(spelling), state.edits, state.cost});
  }

  const Cuts cuts([this](PieceCode code) { return front(code); }, text);
  std::string changed(text);
  std::vector<std::pair<double, Proposal>> exchanges;
  if (n <= longestExchangedInput) {
    std::unordered_set<std::string> produced;
    const auto offer = [&](std::size_t from, std::size_t to, int edits, double cost) {
      if (!cuts.valid(changed, from, to, 0) || !produced.insert(changed).second) return;
      exchanges.push_back({logFrequency(changed) - exchangeEditWeight * edits, {changed, edits, cost}});
    };
    for (std::size_t i = 0; i + 1 < n; ++i) {
      if (changed[i] == changed[i + 1]) continue;
      std::swap(changed[i], changed[i + 1]);
      offer(i, i + 2, 1, exchangedCost);
      for (std::size_t m = i + 1; n >= 6 && m + 1 < n; ++m) {
        if (changed[m] == changed[m + 1]) continue;
        std::swap(changed[m], changed[m + 1]);
        offer(i, m + 2, 2, 2 * exchangedCost);
        std::swap(changed[m], changed[m + 1]);
      }
      std::swap(changed[i], changed[i + 1]);
    }
    rankProposals(exchanges);
  }

  std::vector<std::pair<double, Proposal>> deletions;
  for (std::size_t j = 0; j < n; ++j) {
    // Deleting one of a run of equal letters gives one text: the run's first.
    if (j > 0 && text[j - 1] == text[j]) continue;
    changed.assign(text);
    changed.erase(j, 1);
    if (!cuts.valid(changed, j, j, 1)) continue;
    const bool repeats = j + 1 < n && text[j + 1] == text[j];
    const double cost = repeats ? doubledExtraLetterCost : extraLetterCost;
    const auto rank = logFrequency(changed) - deletionCostWeight * cost;
    deletions.push_back({rank, {changed, 1, cost}});
  }
  rankProposals(deletions);

  const auto cap = static_cast<std::size_t>(std::min(limit, mostProposals));
  std::vector<Proposal> result;
  // Each spelling's first entry in result.
  EntryTable firsts;
  const auto present = [&](const std::string& spelling) {
    return firsts.find(hashOn(emptyHash, spelling), [&](std::uint32_t i) { return result[i].spelling == spelling; });
  };
  const auto append = [&](const Proposal& proposal) {
    firsts.findOrEnter(hashOn(emptyHash, proposal.spelling), static_cast<std::uint32_t>(result.size()),
                       [&](std::uint32_t i) { return result[i].spelling == proposal.spelling; });
    result.push_back(proposal);
  };
  const auto takeFinals = [&](int edits, std::size_t most) {
    for (const auto& final : finals) {
      if (result.size() >= most) break;
      if (final.edits == edits) append(final);
    }
  };
  takeFinals(1, static_cast<std::size_t>(std::min(limit, mostSingleFinals)));
  takeFinals(2, static_cast<std::size_t>(std::min(limit, mostFinals)));
  for (std::size_t i = 0; i < std::min(deletionsTaken, deletions.size()); ++i) {
    const auto& deletion = deletions[i].second;
    if (const auto old = present(deletion.spelling)) {
      if (deletion.cost < result[*old].cost) result[*old] = deletion;
    } else if (result.size() < cap) {
      append(deletion);
    }
  }
  for (const auto& [rank, exchange] : exchanges)
    if (result.size() < cap && !present(exchange.spelling)) append(exchange);
  for (const auto& final : finals)
    if (result.size() < cap && !present(final.spelling)) append(final);

  // Later entries that repeat an earlier spelling go.
  std::vector<bool> first;
  for (std::uint32_t k = 0; k < result.size(); ++k) first.push_back(*present(result[k].spelling) == k);
  std::vector<Proposal> once;
  for (std::size_t k = 0; k < result.size(); ++k)
    if (first[k]) once.push_back(std::move(result[k]));
  lastSearch_ = std::move(search);
  return once;
}

}  // namespace quillix
