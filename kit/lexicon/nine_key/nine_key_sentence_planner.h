#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/lexicon/nine_key/nine_key_spelling.h"

namespace quillix {

// The half-open digit positions [start, end) of a digit code.
struct NineKeySpan {
  int start = 0;
  int end = 0;
  friend bool operator==(const NineKeySpan&, const NineKeySpan&) = default;
};

// Digits that may replace a span's digits: the keying-error cost of the
// change and how plausible it is (higher is better).
struct NineKeyLocalHypothesis {
  NineKeySpan span;
  std::string input;
  double cost = 0;
  double score = 0;
};

// Pure operations on a long run of keypad digits: cutting it into spans,
// proposing keying-error variants of one span, of a span boundary and of two
// spans at once, merging ranked query lists, and the committed text around a
// span. Every operation bounds its work before it starts and answers input
// out of rule with an empty result; safe on any thread.
struct NineKeySentencePlanner {
  NineKeySentencePlanner() = delete;

  // A full digit code to look up and the keying-error cost that leads to it.
  using Query = NineKeySpelling::Alternative;
  struct Neighbors {
    std::string before;
    std::string after;
    friend bool operator==(const Neighbors&, const Neighbors&) = default;
  };

  static constexpr std::size_t longestCode = 96;
  static constexpr int longestSpan = 12;

  // Word spans when the reading spells the code and the word lengths add up
  // to its syllables (words over 12 digits cut at syllables), else spans of 8.
  static std::vector<NineKeySpan> spans(std::string_view code, std::string_view reading,
                                        const std::vector<int>& wordLengths);
  static std::vector<NineKeySpan> mergeShort(const std::vector<NineKeySpan>& spans);

  static std::vector<Query> alternatives(std::string_view code, const std::vector<NineKeySpan>& spans, int limit);
  static std::vector<Query> boundaryAlternatives(std::string_view code, const std::vector<NineKeySpan>& spans,
                                                 int limit);
  static std::vector<Query> recallQueries(const std::vector<Query>& legacy,
                                          const std::vector<std::vector<Query>>& dictionary, int limit);
  static std::optional<Neighbors> neighbors(std::string_view code, std::string_view reading, std::string_view text,
                                            NineKeySpan span, int window);
  static std::vector<Query> jointAlternatives(std::string_view code,
                                              const std::vector<NineKeyLocalHypothesis>& hypotheses, int limit);
};

}  // namespace quillix
