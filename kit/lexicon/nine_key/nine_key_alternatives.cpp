#include <array>
#include <set>

#include "kit/lexicon/nine_key/nine_key_spelling.h"

namespace quillix {
namespace {

constexpr std::size_t shortestCode = 2;
constexpr std::size_t longestCode = 12;
constexpr std::size_t mostAlternatives = 128;
constexpr double repeatDropCost = 0.9;
constexpr double doublingCost = 1.1;
constexpr double otherInsertionCost = 1.7;

// The four lists of variants; a code joins the first list whose step makes it.
class VariantLists {
 public:
  explicit VariantLists(std::string_view code) : seen_{std::string(code)} {}

  void add(std::size_t list, std::string variant, double cost) {
    if (seen_.insert(variant).second) lists_[list].push_back({std::move(variant), cost});
  }

  // One entry of each list in turn until `wanted` are taken or all run out.
  std::vector<NineKeySpelling::Alternative> taken(std::size_t wanted) const {
    std::vector<NineKeySpelling::Alternative> result;
    std::array<std::size_t, 4> next{};
    for (bool tookAny = true; tookAny && result.size() < wanted;) {
      tookAny = false;
      for (std::size_t list = 0; list < lists_.size() && result.size() < wanted; ++list) {
        if (next[list] < lists_[list].size()) {
          result.push_back(lists_[list][next[list]++]);
          tookAny = true;
        }
      }
    }
    return result;
  }

 private:
  std::set<std::string> seen_;
  std::array<std::vector<NineKeySpelling::Alternative>, 4> lists_;
};

}  // namespace

std::vector<NineKeySpelling::Alternative> NineKeySpelling::alternatives(std::string_view code, int limit) {
  if (!isCode(code) || code.size() < shortestCode || code.size() > longestCode || limit < 1) return {};
  enum List : std::size_t { substitutions, deletions, insertions, swaps };
  VariantLists lists(code);
  const std::string typed(code);
  for (std::size_t p = typed.size(); p-- > 0;) {
    for (char digit = '2'; digit <= '9'; ++digit) {
      const std::optional<double> cost = neighbourCost(typed[p], digit);
      if (!cost || digit == typed[p]) continue;
      std::string variant = typed;
      variant[p] = digit;
      lists.add(substitutions, std::move(variant), *cost);
    }
    const bool repeats = (p > 0 && typed[p - 1] == typed[p]) || (p + 1 < typed.size() && typed[p + 1] == typed[p]);
    lists.add(deletions, std::string(typed).erase(p, 1), repeats ? repeatDropCost : insertionCost);
  }
  for (std::size_t p = typed.size(); p-- > 0;) {
    lists.add(insertions, std::string(typed).insert(p, 1, typed[p]), doublingCost);
  }
  for (std::size_t p = 1; p < typed.size(); ++p) {
    if (typed[p] == typed[p - 1]) continue;
    std::string variant = typed;
    std::swap(variant[p], variant[p - 1]);
    lists.add(swaps, std::move(variant), swapCost);
  }
  for (std::size_t gap = typed.size() + 1; gap-- > 0;) {
    for (char digit = '2'; digit <= '9'; ++digit) {
      lists.add(insertions, std::string(typed).insert(gap, 1, digit), otherInsertionCost);
    }
  }
  return lists.taken(std::min(static_cast<std::size_t>(limit), mostAlternatives));
}

}  // namespace quillix
