#include "kit/lexicon/context/surrounding_text.h"

#include <algorithm>

#include "kit/lexicon/text_characters.h"

namespace quillix {
namespace {

bool fits(SurroundingText::Range range, std::int64_t length) {
  return range.location >= 0 && range.location != SurroundingText::notFound && range.location <= length &&
         length - range.location >= range.length;
}

}  // namespace

SurroundingText::SurroundingText(std::string_view beforeCaret, std::string_view afterCaret) {
  before = lastCharacters(charactersOf(beforeCaret), keptCharacters);
  after = firstCharacters(charactersOf(afterCaret), keptCharacters);
}

std::optional<SurroundingText::Ranges> SurroundingText::ranges(Range selection, Range marked, std::int64_t length) {
  if (length < 0 || length == notFound || selection.length < 0 || !fits(selection, length)) return std::nullopt;
  const Range anchor = marked.length > 0 && fits(marked, length) ? marked : selection;
  const std::int64_t end = anchor.location + anchor.length;
  const std::int64_t start = std::max<std::int64_t>(0, anchor.location - readUnits);
  return Ranges{{start, anchor.location - start}, {end, std::min(length - end, readUnits)}};
}

}  // namespace quillix
