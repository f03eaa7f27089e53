#pragma once

// Misspelt everyday inputs of the repair benchmarks.

#include <string>
#include <vector>

namespace quillix::bench {

// Misspelt everyday inputs of 7 to 12 letters: a swap, a letter left out, a
// letter doubled.
inline const std::vector<std::string>& everydayTypos() {
  static const std::vector<std::string> typos{
      "nihaoam",    "xiexeini",   "zhongugo",    "jintainhao", "womennhao",   "pengyuomen",
      "shenmmeshi", "xainzaiba",  "mingtainjian", "gongzoule", "dianhaushi", "shijainhao",
      "keyiima",    "haoxaing",   "bangmnagle",  "zhidoale",
  };
  return typos;
}

// A long sentence cut to `length` letters with two letters swapped in its middle.
inline std::string misspeltOfLength(std::size_t length) {
  const std::string sentence = "zhongguorenminhenxihuanchiguozitianqizhenhao";
  std::string out;
  while (out.size() < length) out += sentence;
  out.resize(length);
  std::swap(out[length / 2], out[length / 2 + 1]);
  return out;
}

}  // namespace quillix::bench
