#pragma once

#include <string_view>

#include "platform/glyphs/font_coverage.h"

namespace quillix {

// Whether a candidate text can be drawn in the panel font with real glyphs.
// A text is unsupported when it is empty or holds a visible scalar that no
// font of the candidate font's fallback chain covers; invisible scalars
// (spaces, separators, control and format characters such as joiners,
// variation selectors) never make it unsupported.
struct CandidateGlyphSupport {
  // With the candidate font and the process's cache of 512 answers.
  static bool supports(std::string_view text);
  // With the given font, without the cache.
  static bool supports(std::string_view text, const glyphs::FontCoverage& font);
  // Forgets every cached answer; the engine does so when the personal epoch changes.
  static void clearCache();

  // The candidate font: the system interface font ("system-ui") at 15 points.
  static const glyphs::FontCoverage& candidateFont();

  // Not a variation selector, and of no general category of spaces,
  // separators, control or format characters.
  static bool isVisible(char32_t scalar);
};

}  // namespace quillix
