#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quillix/bridge.h"
#include "testing/rime_fixture.h"
#include "testing/rime_runtime.h"
#include "testing/temporary_home.h"

namespace quillix::testing {
namespace {

class BundleRimeDataTest : public ::testing::Test {
 protected:
  BundleRimeDataTest() : rime(bundleRimeFolder(), home.root() / "rime") {}

  std::string first(const char* schema, std::string_view keys) {
    std::vector<std::string> rows = rime.listedTexts(schema, keys, 1);
    return rows.empty() ? "" : rows.front();
  }

  TemporaryHome home;
  RimeRuntime rime;
};

TEST_F(BundleRimeDataTest, EverySchemaRunsFromThePrebuiltDataWithoutCompiling) {
  for (const char* schema : rimeSchemas) EXPECT_TRUE(rime.selects(schema)) << schema;
  EXPECT_EQ(compiledIntoUserFolder(home.root() / "rime"), std::vector<std::filesystem::path>{});
}

TEST_F(BundleRimeDataTest, EverydaySimplifiedChineseComesFirst) {
  struct Case {
    const char* schema;
    const char* keys;
    const char* text;
  };
  for (const Case& c : {Case{"quillix_pinyin", "nihao", "你好"}, Case{"quillix_pinyin", "zhongguo", "中国"},
                        Case{"quillix_pinyin", "women", "我们"}, Case{"quillix_pinyin", "jintian", "今天"},
                        Case{"quillix_pinyin", "xiexie", "谢谢"}, Case{"quillix_pinyin", "houlai", "后来"},
                        Case{"quillix_pinyin_private", "nihao", "你好"}, Case{"quillix_pinyin_exact", "nihao", "你好"},
                        Case{"quillix_nine", "64426", "你好"}, Case{"quillix_nine_private", "64426", "你好"},
                        Case{"quillix_nine", "96636", "我们"}}) {
    EXPECT_EQ(first(c.schema, c.keys), c.text) << c.schema << " " << c.keys;
  }
}

TEST_F(BundleRimeDataTest, TechnicalAndEverydayWordsRankWhereUsersLookForThem) {
  struct Case {
    const char* keys;
    const char* text;
    std::size_t within;
  };
  for (const Case& c : {Case{"dengjia", "等价", 1}, Case{"celve", "策略", 1}, Case{"hulve", "忽略", 1},
                        Case{"celue", "策略", 1}, Case{"jubing", "句柄", 1}, Case{"yinhao", "引号", 1},
                        Case{"miyao", "密钥", 5}, Case{"haxi", "哈希", 5}}) {
    const std::vector<std::string> rows = rime.listedTexts("quillix_pinyin", c.keys, c.within);
    EXPECT_NE(std::find(rows.begin(), rows.end(), c.text), rows.end()) << c.keys;
  }
}

TEST_F(BundleRimeDataTest, SentencesAreBuiltOnlyOfRowsTheFilterShows) {
  // Six syllables: the first row must be a sentence of six characters.
  const std::string row = first("quillix_pinyin", "yuanchengfangyiguanbi");
  EXPECT_EQ(row.size(), 6 * std::string("字").size()) << row;
}

TEST(BundleDictionaryTest, TheMainlandFilterShowsEveryRow) {
  std::ifstream dictionary(bundleRimeFolder() / "quillix_pinyin.dict.yaml");
  std::string line;
  while (std::getline(dictionary, line) && line != "...") {
  }
  std::size_t rows = 0;
  while (std::getline(dictionary, line)) {
    if (line.empty()) continue;
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string text = line.substr(0, tab);
    const std::string reading = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
    ++rows;
    EXPECT_EQ(qx_candidate_text_allowed(text.c_str()), 1) << line;
    EXPECT_EQ(qx_candidate_reading_allowed(text.c_str(), reading.c_str()), 1) << line;
  }
  EXPECT_GT(rows, 50000u);
}

TEST_F(BundleRimeDataTest, SimplifiedCharactersKeepOnlyTheirOwnReadings) {
  // The traditional 乾 read "qian" stays 乾; it must not turn 干 into a "qian".
  std::vector<std::string> qian = rime.listedTexts("quillix_pinyin_exact", "qian", 400);
  EXPECT_NE(std::find(qian.begin(), qian.end(), "乾"), qian.end());
  EXPECT_EQ(std::find(qian.begin(), qian.end(), "干"), qian.end());
}

TEST_F(BundleRimeDataTest, PhraseListIsSimplifiedUniqueAndSortedByBytes) {
  std::ifstream essay(bundleRimeFolder() / "essay.txt", std::ios::binary);
  std::string line, previous;
  std::size_t lines = 0;
  bool sawHello = false, sawTraditional = false;
  while (std::getline(essay, line)) {
    std::string key = line.substr(0, line.find('\t'));
    ASSERT_NE(line.find('\t'), std::string::npos) << line;
    if (lines++ > 0) {
      ASSERT_LT(previous, key);  // std::string compares bytes as unsigned
    }
    sawHello = sawHello || key == "你好";
    sawTraditional = sawTraditional || key == "後來";
    previous = key;
  }
  EXPECT_GT(lines, 100000u);
  EXPECT_TRUE(sawHello);
  EXPECT_FALSE(sawTraditional);
}

}  // namespace
}  // namespace quillix::testing
