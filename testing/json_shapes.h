#pragma once

#include <cstddef>
#include <string>

namespace quillix::testing {

// A flat array of zeros at least `size` bytes long: valid JSON whose tree
// would cost many times its text. At a megabyte the tree reader refuses it.
inline std::string tinyValues(std::size_t size) {
  std::string text = "[";
  while (text.size() < size) text += "0,";
  return text + "0]";
}

}  // namespace quillix::testing
