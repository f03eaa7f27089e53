#include "kit/lexicon/surrounding_text.h"

#include <algorithm>
#include <vector>

#include "platform/failure.h"
#include "platform/text/text_error.h"
#include "platform/text/unicode.h"

namespace quillix {
namespace {

std::vector<std::string> charactersOf(std::string_view text) {
  try {
    return text::graphemes(text);
  } catch (const Failure<text::TextError>&) {
    return {};
  }
}

std::string joined(std::vector<std::string>::const_iterator first, std::vector<std::string>::const_iterator last) {
  std::string out;
  for (; first != last; ++first) out += *first;
  return out;
}

bool fits(SurroundingText::Range range, std::int64_t length) {
  return range.location >= 0 && range.location != SurroundingText::notFound && range.location <= length &&
         length - range.location >= range.length;
}

}  // namespace

SurroundingText::SurroundingText(std::string_view beforeCaret, std::string_view afterCaret) {
  const std::vector<std::string> head = charactersOf(beforeCaret);
  const std::vector<std::string> tail = charactersOf(afterCaret);
  const auto kept = static_cast<std::ptrdiff_t>(keptCharacters);
  before = joined(head.end() - std::min(kept, static_cast<std::ptrdiff_t>(head.size())), head.end());
  after = joined(tail.begin(), tail.begin() + std::min(kept, static_cast<std::ptrdiff_t>(tail.size())));
}

std::optional<SurroundingText::Ranges> SurroundingText::ranges(Range selection, Range marked, std::int64_t length) {
  if (length < 0 || length == notFound || selection.length < 0 || !fits(selection, length)) return std::nullopt;
  const Range anchor = marked.length > 0 && fits(marked, length) ? marked : selection;
  const std::int64_t end = anchor.location + anchor.length;
  const std::int64_t start = std::max<std::int64_t>(0, anchor.location - readUnits);
  return Ranges{{start, anchor.location - start}, {end, std::min(length - end, readUnits)}};
}

}  // namespace quillix
