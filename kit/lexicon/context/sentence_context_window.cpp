#include "kit/lexicon/context/sentence_context_window.h"

#include <algorithm>
#include <vector>

#include "kit/lexicon/text_characters.h"
#include "platform/text/unicode.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

using Characters = std::vector<std::string>;

// Only these end a sentence; "." and the commas, colons and semicolons do not.
bool isSentenceEnd(const std::string& character) {
  return character == "\u3002" || character == "\uFF01" || character == "\uFF1F" || character == "!" ||
         character == "?" || character == "\n";
}

bool isLetterOrNumber(const std::string& character) {
  const char32_t first = text::scalars(character).front();
  return text::isAlphabetic(first) || text::numericType(first) != text::NumericType::none;
}

// The characters after the last sentence end (all of them when there is none).
Characters::const_iterator tailStart(const Characters& characters) {
  auto end = std::find_if(characters.rbegin(), characters.rend(), isSentenceEnd);
  return end.base();
}

std::string lettersAndNumbersKey(Characters::const_iterator first, Characters::const_iterator last) {
  Characters kept;
  std::copy_if(first, last, std::back_inserter(kept), isLetterOrNumber);
  return lastCharacters(kept, SentenceContextWindow::keyLength);
}

}  // namespace

std::string SentenceContextWindow::append(std::string_view text, std::string_view context) {
  return lastCharacters(charactersOf(std::string(context) + std::string(text)), limit);
}

std::string SentenceContextWindow::validationSuffix(std::string_view context) {
  return lastCharacters(charactersOf(context), validationLength);
}

std::string SentenceContextWindow::preferenceContext(std::string_view context) {
  const Characters characters = charactersOf(context);
  return lettersAndNumbersKey(tailStart(characters), characters.end());
}

SentenceContextWindow::Scoring SentenceContextWindow::scoringContext(std::string_view context) {
  const Characters characters = charactersOf(context);
  if (characters.empty()) return {"", 1.0};
  const auto tail = tailStart(characters);
  if (tail != characters.end()) return {lettersAndNumbersKey(tail, characters.end()), 1.0};
  return {lettersAndNumbersKey(characters.begin(), characters.end() - 1), finishedSentenceWeight};
}

}  // namespace quillix
