#include "learning/known_phrase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "testing/core/bridge_test_support.h"

namespace quillix::known_phrase {
namespace {

class KnownPhrase : public ::testing::Test {
 protected:
  std::string write(const std::string& content) {
    const auto path = (home_.root() / "essay.txt").string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  quillix::testing::TemporaryHome home_;
};

TEST_F(KnownPhrase, FindsEveryLineOfASortedList) {
  const std::string lines[] = {"一个\t5", "中国\t9", "今天", "你们好\t1", "你好\t3", "后来\t2", "好吗\t8", "我们\t7"};
  std::string content;
  for (const auto& line : lines) content += line + "\n";
  const auto path = write(content);
  for (const auto& line : lines) EXPECT_EQ(lookup(path, line.substr(0, line.find('\t'))), 1) << line;
  EXPECT_EQ(lookup(path, "你"), 0);
  EXPECT_EQ(lookup(path, "谢谢"), 0);
  EXPECT_EQ(lookup(path, "一"), 0);
}

TEST_F(KnownPhrase, CarriageReturnsAndAMissingFinalLineFeedAreNotPartOfTheKey) {
  const auto path = write("中国\t1\r\n你好\r\n我们\t2");
  EXPECT_EQ(lookup(path, "中国"), 1);
  EXPECT_EQ(lookup(path, "你好"), 1);
  EXPECT_EQ(lookup(path, "我们"), 1);
  EXPECT_EQ(lookup(path, "我们\t2"), 0);
}

TEST_F(KnownPhrase, SingleLineListIsSearchedFromItsFirstByte) {
  EXPECT_EQ(lookup(write("你好\t1\n"), "你好"), 1);
  EXPECT_EQ(lookup(write("你好"), "你好"), 1);
}

// Lists of every size and line form, each searched for every key it holds
// and for keys it lacks: the search must agree with a plain set.
TEST_F(KnownPhrase, AgreesWithASetOnGeneratedLists) {
  const std::string pieces[] = {"a", "b", "你", "好"};
  std::mt19937 random(7);
  const auto anyKey = [&] {
    std::string key;
    for (std::size_t n = 1 + random() % 4; n > 0; --n) key += pieces[random() % 4];
    return key;
  };
  for (int round = 0; round < 200; ++round) {
    std::set<std::string> keys;
    for (std::size_t size = 1 + random() % 40; keys.size() < size;) keys.insert(anyKey());
    const bool weights = random() % 2;
    const bool carriageReturns = random() % 2;
    const bool finalLineFeed = random() % 2;
    std::string content;
    for (const auto& key : keys) {
      if (!content.empty()) content += carriageReturns ? "\r\n" : "\n";
      content += key + (weights ? "\t" + std::to_string(random() % 1000) : "");
    }
    if (finalLineFeed) content += carriageReturns ? "\r\n" : "\n";
    const auto path = write(content);
    for (const auto& key : keys) ASSERT_EQ(lookup(path, key), 1) << content << " / " << key;
    for (int probe = 0; probe < 20; ++probe) {
      const auto key = anyKey();
      ASSERT_EQ(lookup(path, key), keys.contains(key) ? 1 : 0) << content << " / " << key;
    }
  }
}

TEST_F(KnownPhrase, MissingOrEmptyListCannotBeSearched) {
  EXPECT_EQ(lookup((home_.root() / "absent.txt").string(), "你好"), -1);
  EXPECT_EQ(lookup(write(""), "你好"), -1);
}

using AutoPhraseStatus = quillix::bridge::testing::BridgeTest;

TEST_F(AutoPhraseStatus, OnlyShortRunsOfStandardBasicHanAreEligible) {
  EXPECT_EQ(qx_auto_phrase_status("你"), 0);
  EXPECT_EQ(qx_auto_phrase_status("你a"), 0);
  EXPECT_EQ(qx_auto_phrase_status("後来"), 0);
  EXPECT_EQ(qx_auto_phrase_status("㐀㐁"), 0);
  EXPECT_EQ(qx_auto_phrase_status("一二三四五六七八九"), 0);
  EXPECT_EQ(qx_auto_phrase_status(""), 0);
  EXPECT_EQ(qx_auto_phrase_status(nullptr), 0);
}

TEST_F(AutoPhraseStatus, ListedPhrasesAreKnownAndOthersNew) {
  EXPECT_EQ(qx_auto_phrase_status("你好"), 1);
  EXPECT_EQ(qx_auto_phrase_status("中国"), 1);
  EXPECT_EQ(qx_auto_phrase_status("谢谢"), 1);
  EXPECT_EQ(qx_auto_phrase_status("你们"), 2);
  EXPECT_EQ(qx_auto_phrase_status("一二三四五六七八"), 2);
}

TEST(AutoPhraseStatusWithoutBridge, NeedsTheSharedFolder) { EXPECT_EQ(qx_auto_phrase_status("你好"), -1); }

TEST(AutoPhraseStatusWithoutList, MissingListIsAnError) {
  quillix::testing::TemporaryHome home;
  const auto folder = home.root().string();
  std::filesystem::copy(quillix::testing::rimeFixtureFolder() / "build", home.root() / "build");
  ASSERT_TRUE(qx_initialize(folder.c_str(), folder.c_str(), 0));
  EXPECT_EQ(qx_auto_phrase_status("你好"), -1);
  qx_finalize();
}

}  // namespace
}  // namespace quillix::known_phrase
