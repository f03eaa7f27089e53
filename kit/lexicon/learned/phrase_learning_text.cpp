#include "kit/lexicon/learned/phrase_learning_text.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/text/unicode.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

constexpr std::size_t maximumUtf16Length = 256;

bool rejected(char32_t scalar) {
  if (scalar == 0xFE0E || scalar == 0xFE0F || scalar == 0x200D || scalar == 0x20E3) return true;
  if ((scalar >= 0x1F000 && scalar <= 0x1FAFF) || (scalar >= 0x2600 && scalar <= 0x27BF)) return true;
  const auto category = text::generalCategory(scalar);
  return category == text::GeneralCategory::control || category == text::GeneralCategory::format;
}

}  // namespace

bool PhraseLearningText::isStorable(std::string_view text) {
  if (text.empty() || !text::isValidUtf8(text)) return false;
  if (text::utf16Length(text) > maximumUtf16Length) return false;
  const auto scalars = text::scalars(text);
  return std::none_of(scalars.begin(), scalars.end(), rejected);
}

}  // namespace quillix
