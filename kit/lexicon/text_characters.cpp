#include "kit/lexicon/text_characters.h"

#include <algorithm>

#include "platform/failure.h"
#include "platform/text/text_error.h"
#include "platform/text/unicode.h"
#include "platform/text/utf8.h"

namespace quillix {

std::vector<std::string> charactersOf(std::string_view text) {
  try {
    return text::graphemes(text);
  } catch (const Failure<text::TextError>&) {
    return {};
  }
}

std::string firstCharacters(const std::vector<std::string>& characters, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < std::min(count, characters.size()); ++i) out += characters[i];
  return out;
}

std::string lastCharacters(const std::vector<std::string>& characters, std::size_t count) {
  std::string out;
  for (std::size_t i = characters.size() - std::min(count, characters.size()); i < characters.size(); ++i) {
    out += characters[i];
  }
  return out;
}

bool isLetter(std::string_view character) {
  if (!text::isValidUtf8(character)) return false;
  const std::u32string scalars = text::scalars(character);
  return !scalars.empty() && text::isAlphabetic(scalars.front());
}

bool lettersOnly(std::string_view text) {
  const std::vector<std::string> characters = charactersOf(text);
  return !characters.empty() && std::all_of(characters.begin(), characters.end(),
                                            [](const std::string& character) { return isLetter(character); });
}

bool isRepeatedText(std::string_view text) {
  const std::vector<std::string> characters = charactersOf(text);
  return characters.size() >= 2 && std::all_of(characters.begin(), characters.end(),
                                               [&](const std::string& character) { return character == characters.front(); });
}

}  // namespace quillix
