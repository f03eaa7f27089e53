#pragma once

#include <string_view>

namespace quillix {

// Whether `text` may be shared as a clip: not empty, valid UTF-8 of at most
// 65,536 bytes, no U+0000.
bool isClipboardText(std::string_view text);

}  // namespace quillix
