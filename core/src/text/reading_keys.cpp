#include "text/reading_keys.h"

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

}  // namespace quillix::bridge
