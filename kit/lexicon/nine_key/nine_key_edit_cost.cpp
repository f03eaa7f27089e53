#include <algorithm>
#include <array>
#include <limits>

#include "kit/lexicon/nine_key/nine_key_spelling.h"

namespace quillix {
namespace {

constexpr std::size_t maximumCodeLength = 128;
constexpr double infinity = std::numeric_limits<double>::infinity();

std::size_t lengthGap(std::string_view a, std::string_view b) {
  return a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
}

// Whether deleting one digit of `longer` gives `shorter` (one digit shorter).
bool differsByOneDeletion(std::string_view longer, std::string_view shorter) {
  std::size_t p = 0;
  while (p < shorter.size() && longer[p] == shorter[p]) ++p;
  return longer.substr(p + 1) == shorter.substr(p);
}

// Rows of the counted edit distance: cell (j, k) is the least cost of turning
// a prefix of a into the first j digits of b with exactly k edits.
class EditRow {
 public:
  explicit EditRow(std::size_t columns) : cells_(columns * 3, infinity) {}
  double& at(std::size_t j, std::size_t k) { return cells_[j * 3 + k]; }
  double at(std::size_t j, std::size_t k) const { return cells_[j * 3 + k]; }
  void clear() { std::fill(cells_.begin(), cells_.end(), infinity); }

 private:
  std::vector<double> cells_;
};

}  // namespace

std::optional<double> NineKeySpelling::editCost(std::string_view a, std::string_view b) {
  if (!isCode(a) || !isCode(b) || a.size() > maximumCodeLength || b.size() > maximumCodeLength + 1) {
    return std::nullopt;
  }
  if (a == b) return 0.0;
  const std::size_t gap = lengthGap(a, b);
  if (gap == 1) {
    const bool deletion = a.size() > b.size() ? differsByOneDeletion(a, b) : differsByOneDeletion(b, a);
    return deletion ? std::optional(insertionCost) : std::nullopt;
  }
  if (gap != 0) return std::nullopt;
  std::vector<std::size_t> differing;
  for (std::size_t i = 0; i < a.size() && differing.size() <= 2; ++i) {
    if (a[i] != b[i]) differing.push_back(i);
  }
  if (differing.size() == 1) return neighbourCost(a[differing[0]], b[differing[0]]);
  if (differing.size() == 2) {
    const std::size_t i = differing[0];
    if (differing[1] == i + 1 && a[i] == b[i + 1] && a[i + 1] == b[i]) return swapCost;
  }
  return std::nullopt;
}

std::optional<double> NineKeySpelling::jointEditCost(std::string_view a, std::string_view b) {
  if (std::optional<double> single = editCost(a, b)) return single;
  if (!isCode(a) || !isCode(b) || a.size() > maximumCodeLength || b.size() > maximumCodeLength ||
      lengthGap(a, b) > 2) {
    return std::nullopt;
  }
  const std::size_t columns = b.size() + 1;
  // rows[i % 3] holds row i; rows i − 1 and i − 2 are the other two.
  std::array<EditRow, 3> rows{EditRow(columns), EditRow(columns), EditRow(columns)};
  rows[0].at(0, 0) = 0;
  if (b.size() >= 1) rows[0].at(1, 1) = insertionCost;
  if (b.size() >= 2) rows[0].at(2, 2) = 2 * insertionCost;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    EditRow& row = rows[i % 3];
    const EditRow& above = rows[(i - 1) % 3];
    const EditRow& twoAbove = rows[(i + 1) % 3];  // row i − 2 (only read when i ≥ 2)
    row.clear();
    if (i <= 2) row.at(0, i) = insertionCost * static_cast<double>(i);
    const std::size_t first = std::max<std::size_t>(1, i > 2 ? i - 2 : 1);
    const std::size_t last = std::min(i + 2, b.size());
    for (std::size_t j = first; j <= last; ++j) {
      const char x = a[i - 1];
      const char y = b[j - 1];
      const std::optional<double> substitution = x != y ? neighbourCost(x, y) : std::nullopt;
      const bool swap = i >= 2 && j >= 2 && x == b[j - 2] && a[i - 2] == y;
      for (std::size_t k = 0; k < 3; ++k) {
        double best = x == y ? above.at(j - 1, k) : infinity;
        if (k > 0) {
          best = std::min(best, row.at(j - 1, k - 1) + insertionCost);
          best = std::min(best, above.at(j, k - 1) + insertionCost);
          if (substitution) best = std::min(best, above.at(j - 1, k - 1) + *substitution);
          if (swap) best = std::min(best, twoAbove.at(j - 2, k - 1) + swapCost);
        }
        row.at(j, k) = best;
      }
    }
  }
  const EditRow& final = rows[a.size() % 3];
  const double best = std::min({final.at(b.size(), 0), final.at(b.size(), 1), final.at(b.size(), 2)});
  if (best == infinity) return std::nullopt;
  return best;
}

}  // namespace quillix
