#pragma once

#include <string_view>

namespace quillix::mainland {

// Every Chinese character of the text belongs to the General Standard list;
// empty and malformed texts are refused.
bool candidate_allowed(std::string_view text);

// As candidate_allowed, and where a plain pinyin reading gives one syllable
// per character, each restricted character is read with a modern reading.
bool candidate_reading_allowed(std::string_view text, std::string_view reading);

}  // namespace quillix::mainland
