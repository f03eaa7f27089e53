#pragma once

namespace quillix {

// Posted on the in-process default centre after received records merged into
// the personal lexicon file changed its entries; pages showing the lexicon
// reload on it.
inline constexpr const char* personalLexiconChanged = "QuillixPersonalLexiconChanged";

}  // namespace quillix
