#include "repair/spelling_corrector.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace quillix::pinyin {
namespace {

constexpr std::size_t shortestInput = 4;
constexpr std::size_t longestInput = 96;
constexpr std::size_t longestOneEditInput = 5;
constexpr std::size_t longestPiece = 7;
constexpr std::size_t longestSyllable = 6;
constexpr std::size_t statesPerEditCount = 48;
constexpr std::size_t longestTransposedInput = 24;
constexpr std::size_t mergedDeletions = 4;
constexpr std::size_t mostProposals = 64;
constexpr std::size_t mostOneEditLattice = 32;
constexpr std::size_t mostLattice = 48;

constexpr double missingOneCost = 1.0;
constexpr double missingTwoCost = 2.0;
constexpr double swappedCost = 1.1;
constexpr double extraLetterCost = 1.05;
constexpr double doubledLetterCost = 0.9;
constexpr double partPenalty = 0.03;
constexpr double priorWeight = 0.003;

std::string without(std::string_view text, std::size_t i) {
  std::string out(text.substr(0, i));
  out.append(text.substr(i + 1));
  return out;
}

std::string swapped(std::string_view text, std::size_t i) {
  std::string out(text);
  std::swap(out[i], out[i + 1]);
  return out;
}

bool lowerLetters(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Highest score first, equal scores by spelling.
template <class Score>
void sortByScore(std::vector<RepairProposal>& proposals, Score score) {
  std::stable_sort(proposals.begin(), proposals.end(), [&](const RepairProposal& a, const RepairProposal& b) {
    const double sa = score(a);
    const double sb = score(b);
    if (sa != sb) return sa > sb;
    return a.spelling < b.spelling;
  });
}

}  // namespace

// A partial spelling of the lattice, ranked by its penalty.
struct Corrector::State {
  std::string spelling;
  std::int32_t edits = 0;
  double cost = 0;
  std::int32_t parts = 0;
  double prior = 0;

  double penalty() const { return cost + partPenalty * parts - prior; }
  static bool better(const State& a, const State& b) {
    const double pa = a.penalty();
    const double pb = b.penalty();
    if (pa != pb) return pa < pb;
    return a.spelling < b.spelling;
  }
};

Corrector::Corrector(const std::set<std::string>& syllables, Frequency frequency)
    : syllables_(syllables), frequency_(std::move(frequency)) {
  for (const std::string& s : syllables_) {
    if (s.size() < 2) continue;
    if (s.size() >= 3) {
      for (std::size_t i = 0; i < s.size(); ++i) {
        for (std::size_t j = i + 1; j < s.size(); ++j) repairs_[without(without(s, j), i)].push_back({s, missingTwoCost, 2});
      }
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
      repairs_[without(s, i)].push_back({s, missingOneCost, 1});
      if (i + 1 < s.size() && s[i] != s[i + 1]) repairs_[swapped(s, i)].push_back({s, swappedCost, 1});
    }
  }
}

bool Corrector::valid_spelling(std::string_view text) const {
  if (text.empty()) return false;
  std::vector<bool> reachable(text.size() + 1, false);
  reachable[0] = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!reachable[i]) continue;
    for (std::size_t c = i + 1; c <= std::min(i + longestSyllable, text.size()); ++c) {
      if (syllable(text.substr(i, c - i))) reachable[c] = true;
    }
  }
  return reachable[text.size()];
}

double Corrector::prior(const std::string& spelling) const {
  return frequency_ ? std::log1p(static_cast<double>(frequency_(spelling))) : 0.0;
}

std::vector<Corrector::Edge> Corrector::edgesOf(std::string_view piece) const {
  std::vector<Edge> edges;
  if (syllable(piece)) edges.push_back({std::string(piece), 0.0, 0});
  if (const auto found = repairs_.find(std::string(piece)); found != repairs_.end()) {
    edges.insert(edges.end(), found->second.begin(), found->second.end());
  }
  if (piece.size() >= 2) {
    for (std::size_t p = 0; p < piece.size(); ++p) {
      std::string shorter = without(piece, p);
      if (syllable(shorter)) edges.push_back({std::move(shorter), extraLetterCost, 1});
    }
  }
  return edges;
}

std::vector<RepairProposal> Corrector::latticeProposals(std::string_view input, int budget) const {
  const std::size_t length = input.size();
  std::vector<Column> columns(length + 1);
  columns[0].push_back(State{});
  for (std::size_t u = 0; u < length; ++u) {
    if (columns[u].empty()) continue;
    for (std::size_t j = u + 1; j <= std::min(u + longestPiece, length); ++j) {
      const auto edges = edgesOf(input.substr(u, j - u));
      if (edges.empty()) continue;
      Column& column = columns[j];
      // Where each (spelling, edits) of the column stands; a replaced state
      // is dropped and the better one appended.
      std::unordered_map<std::string, std::size_t> at;
      const auto keyOf = [](const State& s) { return s.spelling + '\0' + std::to_string(s.edits); };
      std::vector<bool> dropped(column.size(), false);
      for (std::size_t k = 0; k < column.size(); ++k) at.emplace(keyOf(column[k]), k);
      for (const State& r : columns[u]) {
        for (const Edge& e : edges) {
          if (r.edits + e.edits > budget) continue;
          State next{r.spelling + e.syllable, r.edits + e.edits, r.cost + e.cost, r.parts + 1, 0};
          next.prior = r.prior + priorWeight * prior(next.spelling);
          const std::string key = keyOf(next);
          const auto found = at.find(key);
          if (found != at.end()) {
            if (!(next.penalty() < column[found->second].penalty())) continue;
            dropped[found->second] = true;
          }
          at[key] = column.size();
          column.push_back(std::move(next));
          dropped.push_back(false);
        }
      }
      Column pruned;
      for (int edits = 0; edits <= budget; ++edits) {
        Column group;
        for (std::size_t k = 0; k < column.size(); ++k) {
          if (!dropped[k] && column[k].edits == edits) group.push_back(std::move(column[k]));
        }
        std::sort(group.begin(), group.end(), State::better);
        if (group.size() > statesPerEditCount) group.resize(statesPerEditCount);
        std::move(group.begin(), group.end(), std::back_inserter(pruned));
      }
      column = std::move(pruned);
    }
  }
  Column ends;
  for (const State& s : columns[length]) {
    if (s.edits >= 1 && s.spelling != input) ends.push_back(s);
  }
  std::stable_sort(ends.begin(), ends.end(), State::better);
  std::vector<RepairProposal> out;
  for (auto& s : ends) out.push_back({std::move(s.spelling), s.edits, s.cost});
  return out;
}

std::vector<RepairProposal> Corrector::transpositions(std::string_view input, int budget) const {
  std::vector<RepairProposal> accepted;
  if (input.size() > longestTransposedInput) return accepted;
  std::unordered_set<std::string> offered;
  const auto offer = [&](std::string candidate, int edits) {
    if (candidate == input || !offered.insert(candidate).second) return;
    if (valid_spelling(candidate)) accepted.push_back({std::move(candidate), edits, swappedCost * edits});
  };
  for (std::size_t i = 0; i + 1 < input.size(); ++i) {
    if (input[i] == input[i + 1]) continue;
    const std::string once = swapped(input, i);
    offer(once, 1);
    if (budget < 2) continue;
    for (std::size_t k = i; k + 2 < input.size(); ++k) {
      if (once[k + 1] != once[k + 2]) offer(swapped(once, k + 1), 2);
    }
  }
  sortByScore(accepted, [&](const RepairProposal& p) { return prior(p.spelling) - 0.2 * p.edits; });
  return accepted;
}

std::vector<RepairProposal> Corrector::deletions(std::string_view input) const {
  std::vector<RepairProposal> accepted;
  std::unordered_set<std::string> seen;
  for (std::size_t r = 0; r < input.size(); ++r) {
    std::string candidate = without(input, r);
    if (!seen.insert(candidate).second || !valid_spelling(candidate)) continue;
    const bool doubled = (r > 0 && input[r] == input[r - 1]) || (r + 1 < input.size() && input[r] == input[r + 1]);
    accepted.push_back({std::move(candidate), 1, doubled ? doubledLetterCost : extraLetterCost});
  }
  sortByScore(accepted, [&](const RepairProposal& p) { return prior(p.spelling) - 1.5 * p.cost; });
  return accepted;
}

std::vector<RepairProposal> Corrector::proposals(std::string_view input, std::size_t limit) const {
  std::vector<RepairProposal> result;
  if (limit == 0 || syllables_.empty() || input.size() < shortestInput || input.size() > longestInput ||
      !lowerLetters(input))
    return result;
  const int budget = input.size() <= longestOneEditInput ? 1 : 2;
  const auto lattice = latticeProposals(input, budget);
  const auto swaps = transpositions(input, budget);
  const auto removals = deletions(input);

  const std::size_t cap = std::min(limit, mostProposals);
  const auto holding = [&](const std::string& spelling) {
    return std::find_if(result.begin(), result.end(), [&](const RepairProposal& p) { return p.spelling == spelling; });
  };
  const auto add = [&](const RepairProposal& p) {
    if (result.size() < cap && holding(p.spelling) == result.end()) result.push_back(p);
  };
  std::size_t taken = 0;
  for (const auto& p : lattice) {
    if (p.edits != 1) continue;
    if (taken++ == std::min(limit, mostOneEditLattice)) break;
    add(p);
  }
  const std::size_t wanted = std::min(limit, mostLattice);
  std::size_t twoEdits = wanted > result.size() ? wanted - result.size() : 0;
  for (const auto& p : lattice) {
    if (p.edits != 2) continue;
    if (twoEdits == 0) break;
    --twoEdits;
    add(p);
  }
  for (std::size_t i = 0; i < std::min(mergedDeletions, removals.size()); ++i) {
    const auto& deletion = removals[i];
    const auto same = holding(deletion.spelling);
    if (same == result.end()) {
      add(deletion);
    } else if (deletion.cost < same->cost) {
      same->edits = deletion.edits;
      same->cost = deletion.cost;
    }
  }
  for (const auto& p : swaps) add(p);
  for (const auto& p : lattice) add(p);
  return result;
}

}  // namespace quillix::pinyin
