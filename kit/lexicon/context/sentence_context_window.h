#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillix {

// How much committed text survives as context and which part of it is the
// current sentence. Counts are in characters (grapheme clusters); text that
// is not UTF-8 holds no characters. Pure and stateless.
struct SentenceContextWindow {
  SentenceContextWindow() = delete;

  struct Scoring {
    std::string text;
    double weight = 1.0;
    friend bool operator==(const Scoring&, const Scoring&) = default;
  };

  static constexpr std::size_t limit = 128;
  static constexpr std::size_t validationLength = 16;
  static constexpr std::size_t keyLength = 12;
  static constexpr double finishedSentenceWeight = 0.3;

  // The last `limit` characters of context followed by text.
  static std::string append(std::string_view text, std::string_view context);
  static std::string validationSuffix(std::string_view context);
  // The last 12 letters and numbers of the unfinished sentence at the end.
  static std::string preferenceContext(std::string_view context);
  // The last 12 letters and numbers of the unfinished sentence, or of the text
  // before a final sentence end with the weight 0.3.
  static Scoring scoringContext(std::string_view context);
};

}  // namespace quillix
