#include "kit/lexicon/nine_key/own_commit_correction_tracker.h"

#include <gtest/gtest.h>

namespace quillix {
namespace {

using Tracker = OwnCommitCorrectionTracker;
using Replacement = Tracker::Replacement;
const std::optional<std::string> anchor = "caret-7";

Tracker stagedNihao(std::optional<std::string> reading = "ni hao", std::string context = "我说") {
  Tracker tracker;
  tracker.stage("doc", anchor, "你好", "64426", context, 100, reading);
  return tracker;
}

TEST(OwnCommitCorrectionTracker, OnlyACommitWithAnchorCodeAndTextIsStaged) {
  struct Case {
    const char* name;
    std::optional<std::string> anchor;
    std::string text;
    std::string code;
  };
  const Case refused[] = {
      {"no anchor", std::nullopt, "你好", "64426"},
      {"empty text", anchor, "", "64426"},
      {"code with a 1", anchor, "你好", "12"},
      {"letters as code", anchor, "你好", "ab"},
      {"empty code", anchor, "你好", ""},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    Tracker tracker = stagedNihao();
    tracker.stage("doc", c.anchor, c.text, c.code, "", 100, "ni hao");
    EXPECT_EQ(tracker.expectedText("doc", 100), std::nullopt);
    EXPECT_EQ(tracker.deleted("doc", c.anchor, 101), std::nullopt);
  }
}

TEST(OwnCommitCorrectionTracker, ACommitCountsForBothEndsOfTheWindow) {
  const Tracker tracker = stagedNihao();
  const std::pair<double, std::optional<std::string>> cases[] = {
      {100, "你好"}, {220, "你好"}, {220.5, std::nullopt}, {99, std::nullopt}};
  for (const auto& [time, expected] : cases) EXPECT_EQ(tracker.expectedText("doc", time), expected) << time;
  EXPECT_EQ(tracker.expectedText("other", 101), std::nullopt);
  Tracker dropped = stagedNihao();
  dropped.invalidate();
  EXPECT_EQ(dropped.expectedText("doc", 101), std::nullopt);
}

TEST(OwnCommitCorrectionTracker, DeletingTheWholeCommitNamesTheRejectedChoice) {
  Tracker tracker = stagedNihao();
  EXPECT_EQ(tracker.deleted("doc", anchor, 101), std::nullopt);
  EXPECT_EQ(tracker.expectedText("doc", 101), "你");
  EXPECT_EQ(tracker.deleted("doc", anchor, 102), (Replacement{"64426", "我说", "你好", "ni hao"}));
  EXPECT_EQ(tracker.expectedText("doc", 102), std::nullopt);
  EXPECT_EQ(tracker.deleted("doc", anchor, 103), std::nullopt);
}

TEST(OwnCommitCorrectionTracker, AnyMismatchEndsTheStagingWithoutResult) {
  struct Case {
    const char* name;
    std::string document;
    std::optional<std::string> anchor;
    double time;
  };
  const Case cases[] = {
      {"another anchor", "doc", "caret-8", 101},
      {"no anchor", "doc", std::nullopt, 101},
      {"another document", "other", anchor, 101},
      {"too late", "doc", anchor, 220.5},
      {"before the commit", "doc", anchor, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tracker tracker = stagedNihao();
    EXPECT_EQ(tracker.deleted(c.document, c.anchor, c.time), std::nullopt);
    EXPECT_EQ(tracker.deleted("doc", anchor, 101), std::nullopt);
    EXPECT_EQ(tracker.deleted("doc", anchor, 102), std::nullopt);
  }
}

TEST(OwnCommitCorrectionTracker, StoppingPartWayRejectsTheDeletedTail) {
  Tracker tracker = stagedNihao();
  EXPECT_EQ(tracker.partiallyDeleted("doc", anchor, 100), std::nullopt);  // nothing deleted yet
  tracker.deleted("doc", anchor, 101);
  EXPECT_EQ(tracker.partiallyDeleted("doc", anchor, 101), (Replacement{"426", "我说你", "好", "hao"}));
  // It changes nothing.
  EXPECT_EQ(tracker.expectedText("doc", 101), "你");
  EXPECT_EQ(tracker.partiallyDeleted("doc", "caret-8", 101), std::nullopt);
  EXPECT_EQ(tracker.partiallyDeleted("doc", anchor, 221), std::nullopt);

  struct Case {
    const char* name;
    std::optional<std::string> reading;
    std::optional<Replacement> expected;
  };
  const Case cases[] = {
      {"one syllable for two characters", "nihao", std::nullopt},
      {"no reading", std::nullopt, std::nullopt},
      {"a reading of another code", "ni hap", std::nullopt},
      {"upper case and apostrophes", "Ni'HAO", Replacement{"426", "我说你", "好", "hao"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tracker partial = stagedNihao(c.reading);
    partial.deleted("doc", anchor, 101);
    EXPECT_EQ(partial.partiallyDeleted("doc", anchor, 101), c.expected);
  }

  // The context keeps its last 128 characters.
  std::string longContext;
  for (int i = 0; i < 130; ++i) longContext += "字";
  Tracker longOne = stagedNihao("ni hao", longContext);
  longOne.deleted("doc", anchor, 101);
  const auto cut = longOne.partiallyDeleted("doc", anchor, 101);
  ASSERT_TRUE(cut);
  std::string expected;
  for (int i = 0; i < 127; ++i) expected += "字";
  EXPECT_EQ(cut->context, expected + "你");
}

}  // namespace
}  // namespace quillix
