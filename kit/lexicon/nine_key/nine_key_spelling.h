#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillix {

// The keypad spelling of letters ("2" to "9", a b c on 2 … w x y z on 9) and
// the cost of plausible keying errors between two digit codes. Pure and
// stateless; safe on any thread.
struct NineKeySpelling {
  NineKeySpelling() = delete;

  struct Alternative {
    std::string input;
    double cost = 0;
    friend bool operator==(const Alternative&, const Alternative&) = default;
  };

  // Non-empty and made only of "2" to "9".
  static bool isCode(std::string_view text);
  // The code of a letter spelling: lower-cased, spaces and apostrophes skipped,
  // only a to z allowed; nil for anything else or an empty result.
  static std::optional<std::string> encode(std::string_view text);
  // The code of typed input mixing digits and letters; nil on "0", "1",
  // punctuation or an empty result.
  static std::optional<std::string> rawCode(std::string_view text);

  // The cost of the one edit that turns a into b (0 when equal).
  static std::optional<double> editCost(std::string_view a, std::string_view b);
  // The least cost of at most two edits that turn a into b.
  static std::optional<double> jointEditCost(std::string_view a, std::string_view b);
  static bool isRelated(std::string_view a, std::string_view b) { return jointEditCost(a, b).has_value(); }

  // Up to min(limit, 128) codes one generated edit away, taken in passes.
  static std::vector<Alternative> alternatives(std::string_view code, int limit);

  // The keypad grid: 0 for equal digits, 1.0 for an orthogonal neighbour,
  // 1.4 for a diagonal one, nil when the keys do not touch.
  static std::optional<double> neighbourCost(char a, char b);

  static constexpr double insertionCost = 1.5;
  static constexpr double swapCost = 1.2;
  static constexpr double orthogonalCost = 1.0;
  static constexpr double diagonalCost = 1.4;
};

}  // namespace quillix
