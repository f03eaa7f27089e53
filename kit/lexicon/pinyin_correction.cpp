#include "kit/lexicon/pinyin_correction.h"

#include <algorithm>
#include <cmath>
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

struct State {
  std::string spelling;
  int edits = 0;
  double cost = 0;
  int parts = 0;
  double prior = 0;
  // Replaced by a better twin; dropped at the next pruning.
  bool replaced = false;

  double score() const { return cost + partCost * parts - prior; }
};

// The states that reach one input position, with their twins (same
// spelling, same edits) found by hashing instead of by scanning.
struct Position {
  std::vector<State> states;
  std::unordered_map<std::string, std::size_t> twins;

  static std::string twinKey(const State& state) { return state.spelling + static_cast<char>('0' + state.edits); }

  void add(State next) {
    auto key = twinKey(next);
    const auto found = twins.find(key);
    if (found != twins.end()) {
      auto& old = states[found->second];
      if (old.score() <= next.score()) return;
      old.replaced = true;
      found->second = states.size();
    } else {
      twins.emplace(std::move(key), states.size());
    }
    states.push_back(std::move(next));
  }

  // Keeps the best states per edit count, the groups in edit order.
  void prune(int budget);
};

bool better(const State& a, const State& b) {
  const auto sa = a.score();
  const auto sb = b.score();
  if (sa != sb) return sa < sb;
  return a.spelling < b.spelling;
}

bool lettersOnly(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::string without(std::string_view text, std::size_t position) {
  std::string left(text);
  left.erase(position, 1);
  return left;
}

void Position::prune(int budget) {
  std::vector<State> kept;
  for (int edits = 0; edits <= budget; ++edits) {
    std::vector<State> group;
    for (auto& state : states)
      if (state.edits == edits && !state.replaced) group.push_back(std::move(state));
    std::sort(group.begin(), group.end(), better);
    if (group.size() > statesPerEditCount) group.resize(statesPerEditCount);
    std::move(group.begin(), group.end(), std::back_inserter(kept));
  }
  states = std::move(kept);
  twins.clear();
  for (std::size_t i = 0; i < states.size(); ++i) twins.emplace(twinKey(states[i]), i);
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
  std::vector<Position> positions;
};

PinyinCorrection::~PinyinCorrection() = default;

PinyinCorrection::PinyinCorrection(std::set<std::string> syllables, Frequency frequency)
    : syllables_(std::move(syllables)), frequency_(std::move(frequency)) {
  for (const auto& syllable : syllables_) lookup_.insert(syllable);
  const auto enter = [this](std::string key, const std::string& syllable, double cost, int edits) {
    if (!key.empty()) repairs_[std::move(key)].push_back({syllable, cost, edits});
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
        enter(std::move(exchanged), syllable, exchangedCost, 1);
      }
    }
  }
}

double PinyinCorrection::logFrequency(const std::string& spelling) const {
  return std::log1p(static_cast<double>(frequency_ ? frequency_(spelling) : 0));
}

bool PinyinCorrection::valid(std::string_view text) const {
  std::vector<bool> reached(text.size() + 1, false);
  reached[0] = true;
  for (std::size_t start = 0; start < text.size(); ++start) {
    if (!reached[start]) continue;
    for (std::size_t length = 1; length <= longestValidPiece && start + length <= text.size(); ++length)
      if (isSyllable(text.substr(start, length))) reached[start + length] = true;
  }
  return reached[text.size()];
}

std::vector<PinyinCorrection::Proposal> PinyinCorrection::proposals(std::string_view text, int limit) const {
  const auto n = text.size();
  if (n < shortestInput || n > longestInput || limit < 1 || !lettersOnly(text)) return {};
  const int budget = n >= 6 ? 2 : 1;

  // ln(1 + frequency) of each spelling met, asked once per search.
  std::unordered_map<std::string, double> priors;
  const auto priorOf = [&](const std::string& spelling) {
    const auto [found, fresh] = priors.try_emplace(spelling, 0.0);
    if (fresh) found->second = logFrequency(spelling);
    return found->second;
  };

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
  auto& positions = search->positions;
  positions.resize(n + 1);
  for (std::size_t p = kept + 1; p <= n; ++p) positions[p] = {};
  if (kept == 0) {
    positions[0] = {};
    positions[0].states.push_back({});
  }
  for (std::size_t s = kept > longestPiece ? kept - longestPiece : 0; s < n; ++s) {
    if (positions[s].states.empty()) continue;
    for (std::size_t e = std::max(s + 1, kept + 1); e <= std::min(s + longestPiece, n); ++e) {
      const std::string piece(text.substr(s, e - s));
      std::vector<Edge> edges;
      if (isSyllable(piece)) edges.push_back({piece, 0.0, 0});
      if (const auto found = repairs_.find(piece); found != repairs_.end())
        edges.insert(edges.end(), found->second.begin(), found->second.end());
      if (piece.size() >= 2) {
        for (std::size_t j = 0; j < piece.size(); ++j)
          if (auto shorter = without(piece, j); isSyllable(shorter))
            edges.push_back({std::move(shorter), extraLetterCost, 1});
      }
      if (edges.empty()) continue;
      for (const auto& state : positions[s].states) {
        for (const auto& edge : edges) {
          const int edits = state.edits + edge.edits;
          if (edits > budget) continue;
          State next{state.spelling + edge.syllable, edits, state.cost + edge.cost, state.parts + 1, 0};
          next.prior = state.prior + priorWeight * priorOf(next.spelling);
          positions[e].add(std::move(next));
        }
      }
      positions[e].prune(budget);
    }
  }

  std::vector<Proposal> finals;
  for (const auto& state : positions[n].states)
    if (state.edits >= 1 && state.spelling != text) finals.push_back({state.spelling, state.edits, state.cost});

  std::vector<std::pair<double, Proposal>> exchanges;
  if (n <= longestExchangedInput) {
    std::unordered_set<std::string> produced;
    const auto offer = [&](const std::string& spelling, int edits, double cost) {
      if (produced.count(spelling) || !valid(spelling)) return;
      produced.insert(spelling);
      exchanges.push_back({logFrequency(spelling) - exchangeEditWeight * edits, {spelling, edits, cost}});
    };
    for (std::size_t i = 0; i + 1 < n; ++i) {
      if (text[i] == text[i + 1]) continue;
      std::string once(text);
      std::swap(once[i], once[i + 1]);
      offer(once, 1, exchangedCost);
      if (n < 6) continue;
      for (std::size_t m = i + 1; m + 1 < n; ++m) {
        if (once[m] == once[m + 1]) continue;
        auto twice = once;
        std::swap(twice[m], twice[m + 1]);
        offer(twice, 2, 2 * exchangedCost);
      }
    }
    rankProposals(exchanges);
  }

  std::vector<std::pair<double, Proposal>> deletions;
  std::unordered_set<std::string> deleted;
  for (std::size_t j = 0; j < n; ++j) {
    auto spelling = without(text, j);
    if (deleted.count(spelling) || !valid(spelling)) continue;
    deleted.insert(spelling);
    const bool repeats = (j > 0 && text[j - 1] == text[j]) || (j + 1 < n && text[j + 1] == text[j]);
    const double cost = repeats ? doubledExtraLetterCost : extraLetterCost;
    const auto rank = logFrequency(spelling) - deletionCostWeight * cost;
    deletions.push_back({rank, {std::move(spelling), 1, cost}});
  }
  rankProposals(deletions);

  const auto cap = static_cast<std::size_t>(std::min(limit, mostProposals));
  std::vector<Proposal> result;
  const auto present = [&](const std::string& spelling) {
    return std::find_if(result.begin(), result.end(), [&](const Proposal& p) { return p.spelling == spelling; });
  };
  const auto takeFinals = [&](int edits, std::size_t most) {
    for (const auto& final : finals) {
      if (result.size() >= most) break;
      if (final.edits == edits) result.push_back(final);
    }
  };
  takeFinals(1, static_cast<std::size_t>(std::min(limit, mostSingleFinals)));
  takeFinals(2, static_cast<std::size_t>(std::min(limit, mostFinals)));
  for (std::size_t i = 0; i < std::min(deletionsTaken, deletions.size()); ++i) {
    const auto& deletion = deletions[i].second;
    if (const auto old = present(deletion.spelling); old != result.end()) {
      if (deletion.cost < old->cost) *old = deletion;
    } else if (result.size() < cap) {
      result.push_back(deletion);
    }
  }
  for (const auto& [rank, exchange] : exchanges)
    if (result.size() < cap && present(exchange.spelling) == result.end()) result.push_back(exchange);
  for (const auto& final : finals)
    if (result.size() < cap && present(final.spelling) == result.end()) result.push_back(final);

  std::unordered_set<std::string> seen;
  std::erase_if(result, [&](const Proposal& p) { return !seen.insert(p.spelling).second; });
  lastSearch_ = std::move(search);
  return result;
}

}  // namespace quillix
