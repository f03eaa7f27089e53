#include "kit/lexicon/english/english_word_suggestions.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <utility>

#include "kit/lexicon/english/ascii_words.h"
#include "kit/lexicon/english/mixed_english_lexicon.h"

namespace quillix {
namespace {

constexpr std::size_t shortestTyped = 3;
constexpr std::size_t shortestWord = 2;
constexpr std::size_t longestWord = 48;
constexpr std::size_t mostLengthDifference = 2;
constexpr double doubledCost = 0.55;
constexpr double editCost = 1.0;
constexpr double neighbourCost = 0.55;
constexpr double distantCost = 1.25;
constexpr double exchangeCost = 0.65;
constexpr double neighbourDistance = 1.3;
constexpr double acceptanceMargin = 0.6;
constexpr int mostSuggestions = 24;

struct Key {
  double x = 0;
  double y = 0;
};

const std::array<Key, 26>& keyPositions() {
  static const auto positions = [] {
    std::array<Key, 26> keys{};
    const std::array<std::pair<const char*, double>, 3> rows{{{"qwertyuiop", 0.0}, {"asdfghjkl", 0.25}, {"zxcvbnm", 0.75}}};
    for (std::size_t y = 0; y < rows.size(); ++y) {
      const std::string_view letters = rows[y].first;
      for (std::size_t j = 0; j < letters.size(); ++j)
        keys[static_cast<std::size_t>(letters[j] - 'a')] = {rows[y].second + static_cast<double>(j), static_cast<double>(y)};
    }
    return keys;
  }();
  return positions;
}

double substitutionCost(char a, char b) {
  const auto& keys = keyPositions();
  const auto& ka = keys[static_cast<std::size_t>(a - 'a')];
  const auto& kb = keys[static_cast<std::size_t>(b - 'a')];
  const double dx = ka.x - kb.x;
  const double dy = ka.y - kb.y;
  return dx * dx + dy * dy <= neighbourDistance * neighbourDistance ? neighbourCost : distantCost;
}

double threshold(std::size_t typed) {
  if (typed == 3) return 0.8;
  if (typed == 4) return 1.3;
  return 2.1;
}

// How many letters the two words hold that the other lacks, counted with
// their repeats. An insertion or deletion changes it by one, a substitution
// by two at most, an exchange not at all, so words further apart than twice
// the edits allowed need no table.
std::size_t unsharedLetters(std::string_view typed, std::string_view word) {
  std::array<int, 26> balance{};
  for (char c : typed) ++balance[static_cast<std::size_t>(c - 'a')];
  for (char c : word) --balance[static_cast<std::size_t>(c - 'a')];
  std::size_t unshared = 0;
  for (int b : balance) unshared += static_cast<std::size_t>(b < 0 ? -b : b);
  return unshared;
}

struct Correction {
  std::string word;
  double cost = 0;
  std::size_t order = 0;
};

// Upper-cased for an upper-case prefix, capitalised after a capital, else lower.
std::string casedAfter(std::string_view prefix, const std::string& word) {
  if (prefix == ascii::uppercased(prefix)) return ascii::uppercased(word);
  auto lower = ascii::lowercased(word);
  if (prefix.front() >= 'A' && prefix.front() <= 'Z' && !lower.empty()) lower.front() = static_cast<char>(lower.front() - 'a' + 'A');
  return lower;
}

}  // namespace

std::optional<double> EnglishWordSuggestions::correctionCost(std::string_view typed, std::string_view word) {
  const auto m = typed.size();
  const auto n = word.size();
  if (m < shortestTyped || m > longestWord || n < shortestWord || n > longestWord) return std::nullopt;
  if ((m > n ? m - n : n - m) > mostLengthDifference) return std::nullopt;
  if (!ascii::lowerLetters(typed) || !ascii::lowerLetters(word)) return std::nullopt;

  const int budget = m < 5 ? 1 : 2;
  if (unsharedLetters(typed, word) > 2 * static_cast<std::size_t>(budget)) return std::nullopt;
  constexpr double none = std::numeric_limits<double>::infinity();
  const auto edits = static_cast<std::size_t>(budget) + 1;
  // Asked for hundreds of words per key: the table is kept between calls.
  thread_local std::vector<double> table;
  table.assign((m + 1) * (n + 1) * edits, none);
  const auto at = [&](std::size_t i, std::size_t j, std::size_t e) -> double& {
    return table[(i * (n + 1) + j) * edits + e];
  };
  at(0, 0, 0) = 0;
  for (std::size_t i = 0; i <= m; ++i) {
    for (std::size_t j = 0; j <= n; ++j) {
      for (std::size_t e = 0; e < edits; ++e) {
        double best = at(i, j, e);
        if (e >= 1 && i >= 1) {
          const double step = i >= 2 && typed[i - 1] == typed[i - 2] ? doubledCost : editCost;
          best = std::min(best, at(i - 1, j, e - 1) + step);
        }
        if (e >= 1 && j >= 1) {
          const double step = j >= 2 && word[j - 1] == word[j - 2] ? doubledCost : editCost;
          best = std::min(best, at(i, j - 1, e - 1) + step);
        }
        if (i >= 1 && j >= 1) {
          if (typed[i - 1] == word[j - 1])
            best = std::min(best, at(i - 1, j - 1, e));
          else if (e >= 1)
            best = std::min(best, at(i - 1, j - 1, e - 1) + substitutionCost(typed[i - 1], word[j - 1]));
        }
        if (e >= 1 && i >= 2 && j >= 2 && typed[i - 1] == word[j - 2] && typed[i - 2] == word[j - 1])
          best = std::min(best, at(i - 2, j - 2, e - 1) + exchangeCost);
        at(i, j, e) = best;
      }
    }
  }
  double cost = none;
  for (std::size_t e = 0; e < edits; ++e) cost = std::min(cost, at(m, n, e));
  if (cost > 0 && cost <= threshold(m)) return cost;
  return std::nullopt;
}

std::vector<std::string> EnglishWordSuggestions::suggestions(std::string_view prefix,
                                                             const std::vector<std::string>& completions,
                                                             const std::vector<std::string>& guesses, int limit) {
  if (prefix.size() < shortestWord || prefix.size() > longestWord || !ascii::letters(prefix) || limit < 1) return {};
  const auto p = ascii::lowercased(prefix);
  const auto& builtIn = MixedEnglishLexicon::words();
  const auto usable = [](const std::string& word) {
    return word.size() >= shortestWord && word.size() <= longestWord && ascii::letters(word);
  };
  std::set<std::string> seen;

  // The built-in words come with their lower-cased forms.
  const auto& builtInLowered = MixedEnglishLexicon::lowercasedWords();
  std::vector<std::string> matches;
  const auto match = [&](const std::string& word, const std::string& lower) {
    if (!usable(word) || !lower.starts_with(p) || lower == p || !seen.insert(lower).second) return;
    matches.push_back(word);
  };
  for (const auto& word : completions) match(word, ascii::lowercased(word));
  for (std::size_t i = 0; i < builtIn.size(); ++i) match(builtIn[i], builtInLowered[i]);

  std::vector<Correction> corrections;
  if (prefix.size() >= shortestTyped) {
    std::size_t order = 0;
    const auto correct = [&](const std::string& word, const std::string& lower) {
      const auto position = order++;
      if (!usable(word) || lower == p || seen.count(lower)) return;
      const auto cost = correctionCost(p, lower);
      if (!cost) return;
      seen.insert(lower);
      corrections.push_back({word, *cost, position});
    };
    for (const auto& word : guesses) correct(word, ascii::lowercased(word));
    for (std::size_t i = 0; i < builtIn.size(); ++i) correct(builtIn[i], builtInLowered[i]);
    std::sort(corrections.begin(), corrections.end(), [](const Correction& a, const Correction& b) {
      return a.cost != b.cost ? a.cost < b.cost : a.order < b.order;
    });
  }

  const double bound = (corrections.empty() ? 0.0 : corrections.front().cost) + acceptanceMargin;
  const std::size_t leading = limit < 3 ? 1 : limit < 8 ? static_cast<std::size_t>(limit - 2) : 6;
  std::vector<std::string> list;
  const auto head = std::min(leading, matches.size());
  list.insert(list.end(), matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(head));
  for (const auto& correction : corrections)
    if (correction.cost <= bound) list.push_back(correction.word);
  list.insert(list.end(), matches.begin() + static_cast<std::ptrdiff_t>(head), matches.end());
  list.resize(std::min(list.size(), static_cast<std::size_t>(std::min(limit, mostSuggestions))));
  for (auto& word : list) word = casedAfter(prefix, word);
  return list;
}

}  // namespace quillix
