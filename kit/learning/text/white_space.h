#pragma once

namespace quillix {

// The Unicode White_Space property: separators and the line-breaking controls.
bool isWhiteSpace(char32_t scalar);
// Unicode space separators (general category Zs) and TAB.
bool isSpaceOrTab(char32_t scalar);

}  // namespace quillix
