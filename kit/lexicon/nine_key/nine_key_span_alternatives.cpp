// The planner's keying-error variants: of one span, of a span boundary and
// of two spans at once.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_map>

#include "kit/lexicon/nine_key/nine_key_query_collector.h"
#include "kit/lexicon/nine_key/nine_key_sentence_planner.h"

namespace quillix {
namespace {

constexpr std::size_t shortestVaried = 2;
constexpr std::size_t shortestBoundaryCode = 13;
constexpr int alternativesPerSpan = 64;
constexpr std::size_t mostAlternatives = 128;
constexpr std::size_t mostBoundaryAlternatives = 12;
constexpr std::size_t mostJointAlternatives = 48;
constexpr std::size_t hypothesesPerSpan = 6;
constexpr double boundarySwapCost = 1.2;
constexpr double droppedDoubleCost = 0.9;
constexpr double doubledDigitCost = 1.1;

bool usable(const NineKeySpan& span, std::size_t length) {
  return span.start >= 0 && span.start < span.end && static_cast<std::size_t>(span.end) <= length;
}

bool accepted(std::string_view code, std::size_t shortest, int limit) {
  return NineKeySpelling::isCode(code) && code.size() >= shortest &&
         code.size() <= NineKeySentencePlanner::longestCode && limit >= 1;
}

std::size_t capOf(int limit, std::size_t most) { return std::min(static_cast<std::size_t>(limit), most); }

std::string replaced(std::string code, const NineKeySpan& span, const std::string& digits) {
  return code.replace(static_cast<std::size_t>(span.start), static_cast<std::size_t>(span.end - span.start), digits);
}

// Takes entry r of every list in pass r until the collector is full or a
// pass finds no entry.
template <typename Lists, typename Offer>
void takeInPasses(const Lists& lists, NineKeyQueryCollector& result, Offer offer) {
  for (std::size_t rank = 0; !result.full(); ++rank) {
    bool any = false;
    for (const auto& list : lists) {
      if (rank >= list.size()) continue;
      any = true;
      offer(list[rank]);
      if (result.full()) return;
    }
    if (!any) return;
  }
}

}  // namespace

std::vector<NineKeySentencePlanner::Query> NineKeySentencePlanner::alternatives(
    std::string_view code, const std::vector<NineKeySpan>& spans, int limit) {
  if (!accepted(code, shortestVaried, limit)) return {};
  const std::string typed(code);
  std::vector<std::vector<Query>> lists;
  for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
    if (!usable(*span, typed.size()) || span->end - span->start > longestSpan) continue;
    const std::string digits = typed.substr(static_cast<std::size_t>(span->start),
                                            static_cast<std::size_t>(span->end - span->start));
    std::vector<Query> list;
    for (Query& variant : NineKeySpelling::alternatives(digits, alternativesPerSpan)) {
      list.push_back({replaced(typed, *span, variant.input), variant.cost});
    }
    lists.push_back(std::move(list));
  }
  NineKeyQueryCollector result(capOf(limit, mostAlternatives));
  result.exclude(typed);
  takeInPasses(lists, result, [&](const Query& query) { result.offer(query.input, query.cost); });
  return std::move(result).take();
}

std::vector<NineKeySentencePlanner::Query> NineKeySentencePlanner::boundaryAlternatives(
    std::string_view code, const std::vector<NineKeySpan>& spans, int limit) {
  if (!accepted(code, shortestBoundaryCode, limit)) return {};
  const std::string typed(code);
  const int n = static_cast<int>(typed.size());
  std::set<int> ends;
  for (const NineKeySpan& span : spans) {
    if (usable(span, typed.size()) && span.end < n) ends.insert(span.end);
  }
  std::vector<int> boundaries(ends.begin(), ends.end());
  // Nearest the middle first; the set's order settles equal distances.
  std::stable_sort(boundaries.begin(), boundaries.end(),
                   [middle = n / 2](int a, int b) { return std::abs(a - middle) < std::abs(b - middle); });

  NineKeyQueryCollector result(capOf(limit, mostBoundaryAlternatives));
  result.exclude(typed);
  for (int b : boundaries) {
    const auto at = static_cast<std::size_t>(b);
    if (typed[at - 1] == typed[at]) continue;
    std::string swapped = typed;
    std::swap(swapped[at - 1], swapped[at]);
    result.offer(std::move(swapped), boundarySwapCost);
  }
  for (int b : boundaries) {
    const auto at = static_cast<std::size_t>(b);
    const char left = typed[at - 1];
    const char right = typed[at];
    if (left == right) result.offer(std::string(typed).erase(at, 1), droppedDoubleCost);
    for (char digit : std::set<char>{left, right}) result.offer(std::string(typed).insert(at, 1, digit), doubledDigitCost);
  }
  return std::move(result).take();
}

std::vector<NineKeySentencePlanner::Query> NineKeySentencePlanner::jointAlternatives(
    std::string_view code, const std::vector<NineKeyLocalHypothesis>& hypotheses, int limit) {
  if (!accepted(code, 1, limit)) return {};
  const std::string typed(code);

  std::vector<const NineKeyLocalHypothesis*> kept;
  for (const NineKeyLocalHypothesis& hypothesis : hypotheses) {
    const NineKeySpan& span = hypothesis.span;
    if (!usable(span, typed.size()) || !std::isfinite(hypothesis.score)) continue;
    const std::string_view digits =
        std::string_view(typed).substr(static_cast<std::size_t>(span.start), static_cast<std::size_t>(span.end - span.start));
    if (NineKeySpelling::editCost(digits, hypothesis.input)) kept.push_back(&hypothesis);
  }
  std::stable_sort(kept.begin(), kept.end(), [](auto* a, auto* b) { return a->score > b->score; });
  std::vector<const NineKeyLocalHypothesis*> taken;
  std::map<std::pair<int, int>, std::size_t> perSpan;
  for (const NineKeyLocalHypothesis* hypothesis : kept) {
    if (++perSpan[{hypothesis->span.start, hypothesis->span.end}] <= hypothesesPerSpan) taken.push_back(hypothesis);
  }

  struct Pair {
    const NineKeyLocalHypothesis* a;
    const NineKeyLocalHypothesis* b;
    double score;
    std::string key;
  };
  std::vector<Pair> pairs;
  for (std::size_t i = 0; i < taken.size(); ++i) {
    for (std::size_t j = i + 1; j < taken.size(); ++j) {
      const NineKeySpan& first = taken[i]->span;
      const NineKeySpan& second = taken[j]->span;
      if (!(first.end <= second.start || second.end <= first.start)) continue;
      const NineKeySpan& lower = first.start < second.start ? first : second;
      const NineKeySpan& upper = first.start < second.start ? second : first;
      pairs.push_back({taken[i], taken[j], taken[i]->score + taken[j]->score,
                       std::to_string(lower.start) + ":" + std::to_string(lower.end) + "|" +
                           std::to_string(upper.start) + ":" + std::to_string(upper.end)});
    }
  }
  // Stable: equal scores keep the order in which the pairs were recorded.
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.score > y.score; });
  std::vector<std::vector<const Pair*>> groups;
  std::unordered_map<std::string_view, std::size_t> groupOf;
  for (const Pair& pair : pairs) {
    const auto [found, added] = groupOf.try_emplace(pair.key, groups.size());
    if (added) groups.emplace_back();
    groups[found->second].push_back(&pair);
  }

  NineKeyQueryCollector result(capOf(limit, mostJointAlternatives));
  result.exclude(typed);
  takeInPasses(groups, result, [&](const Pair* pair) {
    const bool aLater = pair->a->span.start > pair->b->span.start;
    const NineKeyLocalHypothesis& later = aLater ? *pair->a : *pair->b;
    const NineKeyLocalHypothesis& earlier = aLater ? *pair->b : *pair->a;
    result.offer(replaced(replaced(typed, later.span, later.input), earlier.span, earlier.input),
                 pair->a->cost + pair->b->cost);
  });
  return std::move(result).take();
}

}  // namespace quillix
