#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quillix::testing {

// A flat array of zeros at least `size` bytes long: valid JSON whose tree
// would cost many times its text. At a megabyte the tree reader refuses it.
inline std::string tinyValues(std::size_t size) {
  std::string text = "[";
  while (text.size() < size) text += "0,";
  return text + "0]";
}

// `text` cut short at every length, then 3000 times with one of `bytes`
// put in place of a byte or inserted: the texts on which two readers meant
// to accept alike are compared.
inline std::vector<std::string> damaged(const std::string& text, std::mt19937& random, std::string_view bytes) {
  std::vector<std::string> texts;
  for (std::size_t cut = 0; cut < text.size(); ++cut) texts.push_back(text.substr(0, cut));
  for (int round = 0; round < 3000; ++round) {
    std::string changed = text;
    const std::size_t at = random() % changed.size();
    if (round % 2 == 0) {
      changed[at] = bytes[random() % bytes.size()];
    } else {
      changed.insert(at, 1, bytes[random() % bytes.size()]);
    }
    texts.push_back(std::move(changed));
  }
  return texts;
}

}  // namespace quillix::testing
