#pragma once

#include <string>
#include <string_view>

#include "kit/lexicon/personal/personal_lexicon.h"

namespace quillix {

// The file form of a lexicon: one object without indentation, the record set
// only when the lexicon carries one. Decoding does not validate.
std::string encodedLexicon(const PersonalLexicon& lexicon);
PersonalLexicon decodedLexicon(std::string_view text);

}  // namespace quillix
