#include "app/services/candidate_glyph_support.h"

#include "app/services/candidate_glyph_cache.h"
#include "platform/text/unicode.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

constexpr std::size_t kCacheLimit = 512;

CandidateGlyphCache& cache() {
  static CandidateGlyphCache answers(
      [](std::string_view text) { return CandidateGlyphSupport::supports(text, CandidateGlyphSupport::candidateFont()); },
      kCacheLimit);
  return answers;
}

}  // namespace

const glyphs::FontCoverage& CandidateGlyphSupport::candidateFont() {
  static const glyphs::FontCoverage font("system-ui", 15);
  return font;
}

bool CandidateGlyphSupport::isVisible(char32_t scalar) {
  if ((scalar >= 0xFE00 && scalar <= 0xFE0F) || (scalar >= 0xE0100 && scalar <= 0xE01EF)) return false;
  switch (text::generalCategory(scalar)) {
    case text::GeneralCategory::spaceSeparator:
    case text::GeneralCategory::lineSeparator:
    case text::GeneralCategory::paragraphSeparator:
    case text::GeneralCategory::control:
    case text::GeneralCategory::format:
      return false;
    default:
      return true;
  }
}

bool CandidateGlyphSupport::supports(std::string_view text, const glyphs::FontCoverage& font) {
  if (text.empty() || !text::isValidUtf8(text)) return false;
  for (char32_t scalar : text::scalars(text)) {
    if (isVisible(scalar) && !font.covers(scalar)) return false;
  }
  return true;
}

bool CandidateGlyphSupport::supports(std::string_view text) { return cache().supports(text); }

void CandidateGlyphSupport::clearCache() { cache().clear(); }

}  // namespace quillix
