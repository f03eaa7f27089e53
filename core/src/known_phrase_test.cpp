#include "known_phrase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bridge_test_support.h"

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
  ASSERT_TRUE(qx_initialize(folder.c_str(), folder.c_str(), 0));
  EXPECT_EQ(qx_auto_phrase_status("你好"), -1);
  qx_finalize();
}

}  // namespace
}  // namespace quillix::known_phrase
