#pragma once

// Inputs that open probe sessions for initials.

#include <string>
#include <vector>

namespace quillix::bench {

// Pinyin inputs read as initials, each beginning with a doubled letter.
inline const std::vector<std::string>& doubledLetters() {
  static const std::vector<std::string> list = {"hh", "ss", "xx", "bb", "dd", "gg", "jj", "ll", "mm", "qq",
                                                "tt", "ww", "yy", "zz", "hhh", "ssh", "hhhh", "ddx"};
  return list;
}

// Nine-key digits read as initials: one key pressed again and again, and
// a run of 4 followed by other keys.
inline const std::vector<std::string>& repeatedKeys() {
  static const std::vector<std::string> list = {"44", "4444", "44426", "22", "7777", "444264", "9999"};
  return list;
}

}  // namespace quillix::bench
