#include "text/pinyin_syllables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "nine_key/nine_path.h"
#include "testing/sha256_hex.h"

namespace quillix {
namespace {

TEST(PinyinSyllables, IsTheFixedSortedTable) {
  std::string joined;
  for (auto s : pinyin_syllables) {
    if (!joined.empty()) joined += ' ';
    joined += s;
  }
  // Digest of the 424 syllables in table order, joined by single blanks.
  EXPECT_EQ(testing::sha256Hex(joined), "d179972d4ac2954e35b993793e1655ec3cfebb949d3697b04ac5b6a9bcdaa533");
  EXPECT_TRUE(std::is_sorted(pinyin_syllables.begin(), pinyin_syllables.end()));
  EXPECT_EQ(std::set<std::string_view>(pinyin_syllables.begin(), pinyin_syllables.end()).size(), 424u);
}

TEST(PinyinSyllables, SpellsUmlautWithVAndEveryEntryEncodes) {
  for (auto s : {"lv", "lvan", "lve", "nv", "nve", "biang", "eh"}) {
    EXPECT_NE(std::find(pinyin_syllables.begin(), pinyin_syllables.end(), s), pinyin_syllables.end()) << s;
  }
  for (auto s : {"lue", "nue", "v"}) {
    EXPECT_EQ(std::find(pinyin_syllables.begin(), pinyin_syllables.end(), s), pinyin_syllables.end()) << s;
  }
  for (auto s : pinyin_syllables) EXPECT_EQ(pinyin::encode_nine(s).size(), s.size()) << s;
}

}  // namespace
}  // namespace quillix
