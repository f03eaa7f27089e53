#include "text/reading_keys.h"

#include <algorithm>

#include "text/pinyin_syllables.h"

namespace quillix::bridge {
namespace {

void appendSyllable(std::string& result, std::string& syllable) {
  if (syllable == "lue") syllable = "lve";
  if (syllable == "nue") syllable = "nve";
  result += syllable;
  syllable.clear();
}

}  // namespace

std::string normalized_reading(std::string_view input) {
  std::string result;
  std::string syllable;
  for (char c : input) {
    if (c >= 'a' && c <= 'z') {
      syllable += c;
    } else if (c == ' ' || c == '\'') {
      appendSyllable(result, syllable);
    } else {
      return {};
    }
  }
  appendSyllable(result, syllable);
  return result;
}

std::string syllable_reading(std::string_view input) {
  std::string result;
  std::string syllable;
  const auto isSyllable = [](const std::string& piece) {
    const auto within = [&](const auto& table) { return std::find(table.begin(), table.end(), piece) != table.end(); };
    return within(pinyin_syllables) || within(interjection_syllables);
  };
  for (std::size_t at = 0; at <= input.size(); ++at) {
    const char c = at < input.size() ? input[at] : ' ';
    if (c >= 'a' && c <= 'z') {
      syllable += c;
      continue;
    }
    if (c != ' ' && c != '\'') return {};
    if (syllable.empty()) continue;
    std::string piece;
    appendSyllable(piece, syllable);
    if (!isSyllable(piece)) return {};
    if (!result.empty()) result += ' ';
    result += piece;
  }
  return result;
}

}  // namespace quillix::bridge
