// Writes the syllable list of the bundle's "semantic" folder: the bridge's
// syllable table, one syllable a line, LF only, in byte order.
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "text/pinyin_syllables.h"

int main(int argc, char** argv) {
  const std::set<std::string> sorted(quillix::pinyin_syllables.begin(), quillix::pinyin_syllables.end());
  for (int i = 1; i < argc; ++i) {
    std::ofstream out(argv[i], std::ios::binary | std::ios::trunc);
    for (const auto& syllable : sorted) out << syllable << '\n';
    if (!out.flush()) {
      std::fprintf(stderr, "cannot write %s\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
