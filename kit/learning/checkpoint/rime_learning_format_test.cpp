#include "kit/learning/checkpoint/rime_learning_format.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kit/learning/archive/learning_archive.h"
#include "kit/learning/input_data_error.h"
#include "testing/expect_failure.h"
#include "testing/learning_fixtures.h"

namespace quillix {
namespace {

const auto& legacy = LearningCapacityProfiles::legacy5000();

std::vector<RimeLearnedWord> parse(const std::string& text, const LearningCapacityProfile& profile = legacy) {
  return RimeLearningFormat::parseExport(viewOf(text), profile);
}

TEST(RimeLearningFormat, ParsesRowsInLineOrder) {
  EXPECT_TRUE(parse("").empty());
  EXPECT_TRUE(parse("# only a comment\n\n#another\n").empty());
  auto rows = parse("你好\tNi Hao \t3\n\n# note\nCafe\xCC\x81\tka fei\t0\n好\t\xE3\x80\x80hao\t+7");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (RimeLearnedWord{"ni hao", "你好", 3}));
  EXPECT_EQ(rows[1], (RimeLearnedWord{"ka fei", "Caf\xC3\xA9", 0}));
  EXPECT_EQ(rows[2], (RimeLearnedWord{"hao", "好", 7}));
}

TEST(RimeLearningFormat, CountFields) {
  struct Case {
    const char* field;
    std::optional<std::uint64_t> count;
  };
  const Case cases[] = {{"1000000000", 1'000'000'000}, {"+7", 7}, {"-0", 0}, {"-000", 0}, {"0", 0},
                        {"1000000001", std::nullopt},  {"-1", std::nullopt}, {"", std::nullopt},
                        {"+", std::nullopt},           {"-", std::nullopt},  {"++1", std::nullopt},
                        {" 1", std::nullopt},          {"1 ", std::nullopt}, {"0x1", std::nullopt},
                        {"99999999999999999999", std::nullopt}};
  for (const auto& c : cases) {
    const std::string line = std::string("好\thao\t") + c.field + "\n";
    if (c.count) {
      EXPECT_EQ(parse(line).at(0).count, *c.count) << c.field;
    } else {
      EXPECT_FAILURE(parse(line), InputDataError::invalidRecord);
    }
  }
}

TEST(RimeLearningFormat, MalformedLinesRefuseTheText) {
  for (const char* text : {"好\thao\n", "好\thao\t1\tx\n", "好\thao\t\n", "好\thao\t1\r\n", "好\thao\t1\r\n好\tha\t1\n",
                           "好\tha1\t1\n", "\thao\t1\n", "好\t\t1\n", "好\x1F\thao\t1\n", "\xFF\thao\t1\n"}) {
    EXPECT_FAILURE(parse(text), InputDataError::invalidRecord);
  }
  // CR LF ends no line; a comment joined to rows that way does not hide them.
  EXPECT_FAILURE(parse("# comment\r\n好\thao\t1\r\n"), InputDataError::invalidRecord);
  EXPECT_FAILURE(parse("好\thao\t1\n# comment\r\n"), InputDataError::invalidRecord);
  // "#" joined by a combining keycap is no comment, so the line is a bad row.
  EXPECT_FAILURE(parse("#\xE2\x83\xA3 comment\n"), InputDataError::invalidRecord);
}

TEST(RimeLearningFormat, SameIdTwiceIsADuplicate) {
  EXPECT_FAILURE(parse("你好\tNi Hao \t3\n你好\tni hao\t5\n"), InputDataError::duplicateEntry);
  EXPECT_FAILURE(parse("Caf\xC3\xA9\tkafei\t3\nCafe\xCC\x81\tkafei\t5\n"), InputDataError::duplicateEntry);
}

// An engine that learned more words than the profile holds still exports:
// the rows of least use give way, the rest keep their order.
TEST(RimeLearningFormat, PositiveRowsPastTheProfileGiveWay) {
  std::string rows = "多\tduo\t1\n";
  for (int i = 0; i < 5000; ++i) rows += testing::textOf(i) + "\t" + testing::readingOf(i) + "\t2\n";
  rows += "零\tling\t0\n";
  auto kept = parse(rows);
  ASSERT_EQ(kept.size(), 5001u);
  EXPECT_EQ(kept.front(), (RimeLearnedWord{testing::readingOf(0), testing::textOf(0), 2}));
  EXPECT_EQ(kept.back(), (RimeLearnedWord{"ling", "零", 0}));
  EXPECT_EQ(parse(rows, LearningCapacityProfiles::expanded10000()).size(), 5002u);
  // Equal counts: the greater id gives way.
  std::string greatest;
  for (int i = 0; i < 5000; ++i) greatest = std::max(greatest, LearningEntry::idOf(testing::readingOf(i), testing::textOf(i)));
  kept = parse(rows + "大\tda\t2\n");
  ASSERT_EQ(kept.size(), 5001u);
  EXPECT_EQ(std::count_if(kept.begin(), kept.end(), [](const auto& row) { return row.text == "大"; }), 1);
  EXPECT_EQ(std::count_if(kept.begin(), kept.end(), [&](const auto& row) { return row.id() == greatest; }), 0);
  // Bad lines still refuse the whole text, wherever they stand.
  EXPECT_FAILURE(parse(rows + "多\tduo\t1\n"), InputDataError::duplicateEntry);
}

TEST(RimeLearningFormat, Limits) {
  std::string exact = "好\thao\t1\n#";
  exact.resize(2'097'152, 'x');
  EXPECT_EQ(parse(exact).size(), 1u);
  EXPECT_FAILURE(parse(exact + "x"), InputDataError::oversized);
  std::string invalid(2'097'153, '\xFF');
  EXPECT_FAILURE(parse(invalid), InputDataError::oversized);
}

TEST(RimeLearningFormat, ImportTextOfAModel) {
  EXPECT_EQ(textOf(RimeLearningFormat::importTSV(LearningModel())),
            "# Quillix semantic learning snapshot; no host document or engine user ID\n");
  LearningModel model;
  model.setDeviceCount("b", "吧", "a", 2);
  model.setDeviceCount("b", "吧", "b", 3);
  model.record("a", "啊", "mac");
  model.forget("a", "啊", 0);
  model.setPinned("c", "从", true, "mac");  // live, without counts: no row
  model.record("d", "的", "mac");
  model.remove(LearningEntry::idOf("d", "的"));  // a tombstone that keeps its counts
  EXPECT_EQ(textOf(RimeLearningFormat::importTSV(model)),
            "# Quillix semantic learning snapshot; no host document or engine user ID\n"
            "啊\ta\t-1\n"
            "吧\tb\t5\n"
            "的\td\t-1\n");
}

TEST(RimeLearningFormat, ImportTextWritesEntriesAsTheyStand) {
  LearningEntry upper;
  upper.reading = "Lue";
  upper.text = "略";
  upper.counts = {{"mac", 1}};
  LearningEntry lve = upper;
  lve.reading = "lve";
  LearningModel model;
  model.merge(LearningArchive({upper, lve}, std::nullopt, legacy).encoded());
  EXPECT_EQ(textOf(RimeLearningFormat::importTSV(model)),
            std::string(RimeLearningFormat::importHeader) + "\n略\tLue\t1\n略\tlve\t1\n");
}

}  // namespace
}  // namespace quillix
