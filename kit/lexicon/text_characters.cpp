#include "kit/lexicon/text_characters.h"

#include <algorithm>

#include "platform/failure.h"
#include "platform/text/text_error.h"
#include "platform/text/unicode.h"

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

}  // namespace quillix
