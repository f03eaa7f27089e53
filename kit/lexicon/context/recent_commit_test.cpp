#include "kit/lexicon/context/recent_commit.h"

#include <gtest/gtest.h>

namespace quillix {
namespace {

using Draft = RecentCommit::Draft;
const Draft nihao{"你好", "nihao", "我说", false};

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

RecentCommit staged(std::optional<std::string> after = "后文") {
  RecentCommit commit;
  commit.stage("doc", "前文你好", after, "你好", "nihao", "我说", false, 50);
  return commit;
}

std::optional<Draft> query(const RecentCommit& commit, double time, std::optional<std::string> after = "后文") {
  return commit.available("doc", "前文你好", after, "你好", false, time);
}

TEST(RecentCommit, StartsEmpty) {
  const RecentCommit commit;
  EXPECT_EQ(commit.draft(), std::nullopt);
  EXPECT_EQ(commit.text(), std::nullopt);
  EXPECT_EQ(commit.document(), "");
  EXPECT_EQ(commit.after(), "");
  EXPECT_EQ(commit.timestamp(), 0);
}

TEST(RecentCommit, StagesOnlyWhatCanBeReEdited) {
  struct Case {
    const char* name;
    std::optional<std::string> document;
    std::optional<std::string> before;
    std::string text;
    std::string input;
  };
  const Case refused[] = {
      {"no document", std::nullopt, "", "你好", "nihao"},
      {"an empty document", "", "", "你好", "nihao"},
      {"no text before the caret", "doc", std::nullopt, "你好", "nihao"},
      {"an empty text", "doc", "", "", "nihao"},
      {"65 characters", "doc", "", repeated("字", 65), "zi"},
      {"129 characters of input", "doc", "", "你好", std::string(129, 'a')},
      {"an empty input", "doc", "", "你好", ""},
      {"an upper-case letter", "doc", "", "你好", "niHao"},
      {"the digit 0", "doc", "", "你好", "6442606"},
      {"the digit 1", "doc", "", "你好", "644261"},
      {"a blank", "doc", "", "你好", "ni hao"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    RecentCommit commit = staged();
    commit.stage(c.document, c.before, "", c.text, c.input, "", false, 60);
    EXPECT_EQ(commit.draft(), std::nullopt);
    EXPECT_EQ(commit.text(), std::nullopt);
  }

  RecentCommit atLimits;
  const std::string sixtyFour = repeated("字", 64);
  const std::string input = std::string(120, 'z') + "2'9abcde";
  atLimits.stage("doc", "", std::nullopt, sixtyFour, input, "", true, 1);
  EXPECT_EQ(atLimits.draft(), (Draft{sixtyFour, input, "", true}));
  EXPECT_EQ(atLimits.after(), "unavailable");
}

TEST(RecentCommit, AvailableWithinTwoMinutesOfStaging) {
  const RecentCommit commit = staged();
  EXPECT_EQ(commit.text(), "你好");
  const std::pair<double, bool> cases[] = {{50, true}, {170, true}, {170.001, false}, {49.999, false}};
  for (const auto& [time, available] : cases) {
    EXPECT_EQ(query(commit, time), available ? std::optional(nihao) : std::nullopt) << time;
  }
  // Nothing changes by asking; invalidate drops it.
  EXPECT_EQ(query(commit, 60), nihao);
  RecentCommit dropped = staged();
  dropped.invalidate();
  EXPECT_EQ(query(dropped, 60), std::nullopt);
}

TEST(RecentCommit, TheClientTextMustStillBeAsTheCommitLeftIt) {
  const RecentCommit commit = staged();
  EXPECT_EQ(commit.available("other", "前文你好", "后文", "你好", false, 60), std::nullopt);
  EXPECT_EQ(commit.available(std::nullopt, "前文你好", "后文", "你好", false, 60), std::nullopt);
  EXPECT_EQ(commit.available("doc", "前文你", "后文", "你好", false, 60), std::nullopt);
  EXPECT_EQ(commit.available("doc", std::nullopt, "后文", "你好", false, 60), std::nullopt);
  EXPECT_EQ(commit.available("doc", "前文你好", "后", "你好", false, 60), std::nullopt);
  EXPECT_EQ(commit.available("doc", "前文你好", std::nullopt, "你好", false, 60), std::nullopt);
  EXPECT_EQ(commit.available("doc", "前文你好", "后文", "好", false, 60), std::nullopt);
  EXPECT_EQ(commit.available("doc", "前文你好", "后文", std::nullopt, false, 60), std::nullopt);
  EXPECT_EQ(commit.available("doc", "前文你好", "后文", "你好", true, 60), std::nullopt);

  // An absent text after the caret is stored as "unavailable".
  const RecentCommit unreported = staged(std::nullopt);
  EXPECT_EQ(query(unreported, 60, std::nullopt), nihao);
  EXPECT_EQ(query(unreported, 60, "unavailable"), nihao);
  EXPECT_EQ(query(unreported, 60, ""), std::nullopt);
  EXPECT_EQ(unreported.available("doc", "前文你好", std::nullopt, "你好", true, 60), std::nullopt);
}

}  // namespace
}  // namespace quillix
