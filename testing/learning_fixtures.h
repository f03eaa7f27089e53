#pragma once

#include <cstddef>
#include <string>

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

}  // namespace quillix::testing
