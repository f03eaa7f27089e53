#pragma once

#include <string_view>
#include <vector>

namespace quillix::spell {

// The entry lines of a hunspell .dic text: every non-empty line after the
// first, which holds the count. Line ends (LF or CRLF) are not part of them.
std::vector<std::string_view> dictionaryEntryLines(std::string_view text);

}  // namespace quillix::spell
