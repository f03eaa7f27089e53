#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillix::testing {

// A distinct valid reading (letters only) and text for the n-th test word.
inline std::string readingOf(std::size_t n) {
  std::string reading = "w";
  do {
    reading.push_back(static_cast<char>('a' + n % 26));
    n /= 26;
  } while (n > 0);
  return reading;
}

inline std::string textOf(std::size_t n) { return "词" + std::to_string(n); }

// 256 × U+1D160: 1,024 bytes as given, 3,072 bytes once composed (the
// scalar is excluded from composition and decomposes into three).
inline std::string textGrowingUnderComposition() {
  std::string text;
  for (int i = 0; i < 256; ++i) text += "\xF0\x9D\x85\xA0";
  return text;
}

inline std::string repeated(std::string_view part, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += part;
  return text;
}

}  // namespace quillix::testing
