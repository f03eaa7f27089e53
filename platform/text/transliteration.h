#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillix::text {

// Every function here takes UTF-8 and fails with `invalidUtf8` on anything else.

// Canonical decomposition (NFD).
std::string nfd(std::string_view text);

// The text in Latin letters (Han readings with their tone marks, other
// scripts romanised); none when the transform is unavailable or gives nothing.
std::optional<std::string> latinTransliteration(std::string_view text);

// The text decomposed with its non-spacing marks dropped, so that accented
// letters lose their accents.
std::string withoutDiacritics(std::string_view text);

}  // namespace quillix::text
