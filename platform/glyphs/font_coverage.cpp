#include "platform/glyphs/font_coverage.h"

#include <fontconfig/fontconfig.h>

namespace quillix::glyphs {

struct FontCoverage::CharacterSets {
  std::vector<FcCharSet*> sets;
  ~CharacterSets() {
    for (FcCharSet* set : sets) FcCharSetDestroy(set);
  }
};

FontCoverage::FontCoverage(std::string family, double pointSize) : sets_(std::make_unique<CharacterSets>()) {
  FcConfig* config = FcConfigGetCurrent();
  if (config == nullptr) return;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddDouble(pattern, FC_SIZE, pointSize);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  // The default substitution adds the locale's language; coverage here is
  // asked for no particular one.
  FcPatternDel(pattern, FC_LANG);
  FcResult result = FcResultNoMatch;
  FcFontSet* fonts = FcFontSort(config, pattern, FcTrue, nullptr, &result);
  FcPatternDestroy(pattern);
  if (fonts == nullptr) return;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcCharSet* set = nullptr;
    if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &set) != FcResultMatch || set == nullptr) continue;
    sets_->sets.push_back(FcCharSetCopy(set));
    FcChar8* name = nullptr;
    families_.emplace_back(FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch
                               ? reinterpret_cast<const char*>(name)
                               : "");
  }
  FcFontSetDestroy(fonts);
}

FontCoverage::~FontCoverage() = default;

bool FontCoverage::covers(char32_t scalar) const {
  lookups_.fetch_add(1, std::memory_order_relaxed);
  for (FcCharSet* set : sets_->sets) {
    if (FcCharSetHasChar(set, scalar)) return true;
  }
  return false;
}

}  // namespace quillix::glyphs
