#pragma once

#include <string>
#include <string_view>

namespace quillix::grammar {

// The grammar database's key form of a UTF-8 text: each code point encoded on
// its own, so the key of a text is the concatenation of its characters' keys.
// The result never holds a zero byte. Outside ASCII and U+4000 to U+9FFF
// several code points share one key, exactly as the plugin encodes them. Throws GrammarBuildError::invalidText
// for malformed UTF-8.
std::string encode_key(std::string_view text);

}  // namespace quillix::grammar
