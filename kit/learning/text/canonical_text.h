#pragma once

#include <compare>
#include <string>
#include <string_view>

namespace quillix {

// Texts that are canonically equivalent are the same text: equality and
// order are those of their composed (NFC) forms, whose UTF-8 byte order is
// the order of their Unicode scalar values.
std::string canonicalText(std::string_view text);
std::strong_ordering canonicalCompare(std::string_view a, std::string_view b);
bool canonicallyEqual(std::string_view a, std::string_view b);

}  // namespace quillix
