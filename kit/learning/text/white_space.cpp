#include "kit/learning/text/white_space.h"

#include "platform/text/unicode.h"

namespace quillix {

bool isWhiteSpace(char32_t scalar) {
  if ((scalar >= U'\t' && scalar <= U'\r') || scalar == U'\u0085') return true;
  switch (text::generalCategory(scalar)) {
    case text::GeneralCategory::spaceSeparator:
    case text::GeneralCategory::lineSeparator:
    case text::GeneralCategory::paragraphSeparator:
      return true;
    default:
      return false;
  }
}

bool isSpaceOrTab(char32_t scalar) {
  return scalar == U'\t' || text::generalCategory(scalar) == text::GeneralCategory::spaceSeparator;
}

}  // namespace quillix
