#include "kit/lexicon/nine_key/nine_key_sentence_planner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillix {
namespace {

using Planner = NineKeySentencePlanner;
using Spans = std::vector<NineKeySpan>;
using Queries = std::vector<Planner::Query>;

TEST(NineKeySentencePlanner, SpansFollowWordsOrFallBackToEightDigits) {
  struct Case {
    const char* name;
    std::string code;
    std::string reading;
    std::vector<int> words;
    Spans expected;
  };
  const Case cases[] = {
      {"one word", "64426", "ni'hao", {2}, {{0, 5}}},
      {"a short first word merges", "64426", "ni'hao", {1, 1}, {{0, 5}}},
      {"a word over 12 digits is cut at syllables", "744646744646744646", "shimin'shimin shimin", {3},
       {{0, 12}, {12, 18}}},
      {"short spans merge", "64426966362", "ni hao wo men a", {2, 2, 1}, {{0, 5}, {5, 11}}},
      {"a short last word merges back", "6442646", "ni hao ni", {2, 1}, {{0, 7}}},
      {"reading does not fit", "64426946837", "ni hao", {2}, {{0, 8}, {8, 11}}},
      {"no word lengths", "64426966362", "ni hao wo men a", {}, {{0, 8}, {8, 11}}},
      {"word lengths add up wrong", "64426966362", "ni hao wo men a", {2, 1}, {{0, 8}, {8, 11}}},
      {"a word length of 0", "64426966362", "ni hao wo men a", {2, 0, 3}, {{0, 8}, {8, 11}}},
      {"a code with a 1", "644216", "ni hao", {2}, {}},
      {"97 digits", std::string(97, '2'), "", {}, {}},
      {"96 digits", std::string(96, '2'), "", {}, {{0, 8}, {8, 16}, {16, 24}, {24, 32}, {32, 40}, {40, 48},
                                                  {48, 56}, {56, 64}, {64, 72}, {72, 80}, {80, 88}, {88, 96}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Planner::spans(c.code, c.reading, c.words), c.expected);
  }
}

TEST(NineKeySentencePlanner, MergeShortJoinsSpansOfUpToThreeDigits) {
  const std::pair<Spans, Spans> cases[] = {
      {{{0, 6}, {6, 8}}, {{0, 8}}},
      {{{0, 10}, {10, 13}}, {{0, 10}, {10, 13}}},
      {{{0, 2}, {2, 4}, {4, 10}}, {{0, 4}, {4, 10}}},
      {{{0, 5}, {5, 7}, {7, 9}}, {{0, 5}, {5, 9}}},
      {{{0, 3}, {3, 15}}, {{0, 3}, {3, 15}}},
      {{}, {}},
  };
  for (const auto& [spans, expected] : cases) EXPECT_EQ(Planner::mergeShort(spans), expected);
}

TEST(NineKeySentencePlanner, AlternativesTakeTheLastSpanFirstInEveryPass) {
  EXPECT_EQ(Planner::alternatives("2345", {{0, 2}, {2, 4}}, 4),
            (Queries{{"2342", 1.0}, {"2245", 1.0}, {"234", 1.5}, {"245", 1.5}}));
  // 64 a span, 128 in all.
  EXPECT_EQ(Planner::alternatives("23456789", {{0, 8}}, 1000).size(), 64u);
  EXPECT_EQ(Planner::alternatives("234567892345678923456789", {{0, 8}, {8, 16}, {16, 24}}, 1000).size(), 128u);
  // Spans out of rule are ignored; with none left there is nothing.
  EXPECT_EQ(Planner::alternatives("2345", {{-1, 2}, {2, 5}, {0, 0}, {1, 1}}, 10), Queries{});
  const std::string thirteen = "2345678923456";
  EXPECT_EQ(Planner::alternatives(thirteen, {{0, 13}}, 10), Queries{});
  EXPECT_EQ(Planner::alternatives(thirteen, {{0, 13}, {0, 2}}, 4), Planner::alternatives(thirteen, {{0, 2}}, 4));
  for (const std::string& code : {std::string("2"), std::string(97, '2'), std::string("2341")}) {
    EXPECT_EQ(Planner::alternatives(code, {{0, 1}}, 4), Queries{}) << code;
  }
  EXPECT_EQ(Planner::alternatives("2345", {{0, 4}}, 0), Queries{});
  // A span of one digit has no alternatives; the typed code is never offered.
  for (const auto& query : Planner::alternatives("22", {{0, 1}, {1, 2}, {0, 2}}, 100)) EXPECT_NE(query.input, "22");
}

TEST(NineKeySentencePlanner, BoundaryAlternativesSwapDropAndDoubleDigitsNearTheMiddle) {
  EXPECT_EQ(Planner::boundaryAlternatives("2345678923456", {{0, 6}, {6, 13}}, 12),
            (Queries{{"2345687923456", 1.2}, {"23456778923456", 1.1}, {"23456788923456", 1.1}}));
  EXPECT_EQ(Planner::boundaryAlternatives("2222222333333", {{0, 3}, {3, 13}}, 12),
            (Queries{{"222222333333", 0.9}, {"22222222333333", 1.1}}));
  // 4 and 8 are both 2 away from 6: 4 comes first, swaps before the rest.
  EXPECT_EQ(Planner::boundaryAlternatives("2345678923456", {{0, 4}, {4, 8}, {8, 13}}, 12),
            (Queries{{"2346578923456", 1.2},
                     {"2345678293456", 1.2},
                     {"23455678923456", 1.1},
                     {"23456678923456", 1.1},
                     {"23456789223456", 1.1},
                     {"23456789923456", 1.1}}));
  EXPECT_EQ(Planner::boundaryAlternatives("2345678923456", {{0, 4}, {4, 8}, {8, 13}}, 2),
            (Queries{{"2346578923456", 1.2}, {"2345678293456", 1.2}}));
  EXPECT_EQ(Planner::boundaryAlternatives("234567892345", {{0, 6}, {6, 12}}, 12), Queries{});
  EXPECT_EQ(Planner::boundaryAlternatives("2345678923456", {{0, 6}, {6, 14}, {-2, 3}}, 12),
            (Queries{{"2345687923456", 1.2}, {"23456778923456", 1.1}, {"23456788923456", 1.1}}));
  EXPECT_EQ(Planner::boundaryAlternatives("2345678923456", {{0, 6}}, 0), Queries{});
}

TEST(NineKeySentencePlanner, RecallQueriesMergeDictionaryHeadsLegacyAndDeeperRanks) {
  Queries legacy;
  for (int i = 1; i <= 10; ++i) legacy.push_back({"L" + std::to_string(i), static_cast<double>(i)});
  const std::vector<Queries> dictionary = {{{"D1", 0.1}, {"D2", 0.2}, {"D3", 0.3}}, {{"E1", 0.5}}};
  auto inputs = [](const Queries& queries) {
    std::vector<std::string> names;
    for (const auto& query : queries) names.push_back(query.input);
    return names;
  };
  EXPECT_EQ(inputs(Planner::recallQueries(legacy, dictionary, 6)),
            (std::vector<std::string>{"D1", "D2", "E1", "L1", "L2", "L3"}));
  EXPECT_EQ(Planner::recallQueries(legacy, dictionary, 6)[2], (Planner::Query{"E1", 0.5}));
  // Limit 30: a legacy head of 10, then the deeper ranks.
  EXPECT_EQ(inputs(Planner::recallQueries(legacy, dictionary, 30)),
            (std::vector<std::string>{"D1", "D2", "E1", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9", "L10",
                                      "D3"}));
  // Limit 12: a head of 8, then D3, then the legacy rest.
  EXPECT_EQ(inputs(Planner::recallQueries(legacy, dictionary, 12)),
            (std::vector<std::string>{"D1", "D2", "E1", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "D3"}));
  // A repeated code uses no room.
  EXPECT_EQ(inputs(Planner::recallQueries({{"D1", 9}, {"L2", 2}}, {{{"D1", 1}}}, 2)),
            (std::vector<std::string>{"D1", "L2"}));
  Queries many;
  for (int i = 0; i < 100; ++i) many.push_back({std::to_string(i), 0});
  EXPECT_EQ(Planner::recallQueries(many, {}, 1000).size(), 64u);
  EXPECT_EQ(Planner::recallQueries(legacy, dictionary, 0), Queries{});
}

TEST(NineKeySentencePlanner, NeighborsAreTheCharactersAroundASyllableSpan) {
  struct Case {
    NineKeySpan span;
    std::string text;
    int window;
    std::optional<Planner::Neighbors> expected;
  };
  const Case cases[] = {
      {{2, 5}, "你好", 5, Planner::Neighbors{"你", ""}},
      {{0, 2}, "你好", 5, Planner::Neighbors{"", "好"}},
      {{0, 5}, "你好", 5, Planner::Neighbors{"", ""}},
      {{1, 5}, "你好", 5, std::nullopt},
      {{2, 2}, "你好", 5, std::nullopt},
      {{2, 5}, "你好吗", 5, std::nullopt},
      {{2, 5}, "你好", -3, Planner::Neighbors{"", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Planner::neighbors("64426", "ni'hao", c.text, c.span, c.window), c.expected)
        << c.span.start << "-" << c.span.end << " " << c.text << " " << c.window;
  }
  std::string code;
  std::string reading;
  std::string text;
  for (int i = 0; i < 40; ++i) {
    code += "64";
    reading += "ni ";
    text += "你";
  }
  code += "426";
  reading += "hao";
  text += "好";
  const auto wide = Planner::neighbors(code, reading, text, {80, 83}, 100);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->before.size(), 32u * 3);
  EXPECT_EQ(Planner::neighbors("64427", "ni hao", "你好", {2, 5}, 5), std::nullopt);
}

TEST(NineKeySentencePlanner, JointAlternativesPairSpansThatDoNotOverlap) {
  using H = NineKeyLocalHypothesis;
  const H first{{0, 2}, "22", 1.0, -1.0};
  const H second{{4, 6}, "68", 1.0, -2.0};
  EXPECT_EQ(Planner::jointAlternatives("23456789", {first, second}, 10), (Queries{{"22456889", 2.0}}));
  EXPECT_EQ(Planner::jointAlternatives("23456789", {second, first}, 10), (Queries{{"22456889", 2.0}}));
  // More than one keying error away, an overlapping span, a score out of rule.
  EXPECT_EQ(Planner::jointAlternatives("23456789", {first, H{{4, 6}, "77", 1.0, 0}}, 10), Queries{});
  EXPECT_EQ(Planner::jointAlternatives("23456789", {first, H{{1, 3}, "35", 1.0, 0}}, 10), Queries{});
  for (double score : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_EQ(Planner::jointAlternatives("23456789", {first, H{{4, 6}, "68", 1.0, score}}, 10), Queries{});
  }
  // Inputs that change the length: the later span is replaced first.
  EXPECT_EQ(Planner::jointAlternatives("23456789", {H{{0, 2}, "2", 1.5, 0}, H{{4, 6}, "677", 1.1, 0}}, 10),
            (Queries{{"24567789", 2.6}}));
  // Best pair first; groups by span pair take turns.
  const std::vector<H> several = {
      {{0, 2}, "22", 1.0, -1.0}, {{0, 2}, "33", 1.0, -0.5}, {{4, 6}, "68", 1.0, -2.0}, {{6, 8}, "88", 1.0, -3.0}};
  EXPECT_EQ(Planner::jointAlternatives("23456789", several, 10),
            (Queries{{"33456889", 2.0}, {"33456788", 2.0}, {"23456888", 2.0}, {"22456889", 2.0}, {"22456788", 2.0}}));
  EXPECT_EQ(Planner::jointAlternatives("23456789", several, 2), (Queries{{"33456889", 2.0}, {"33456788", 2.0}}));
  EXPECT_EQ(Planner::jointAlternatives("23456789", {first, second}, 0), Queries{});
  EXPECT_EQ(Planner::jointAlternatives(std::string(97, '2'), {first, second}, 10), Queries{});
}

TEST(NineKeySentencePlanner, JointAlternativesKeepSixHypothesesPerSpan) {
  std::vector<NineKeyLocalHypothesis> hypotheses;
  // Eight equal-span variants of 23 by score; only the best six pair up.
  const char* variants[] = {"22", "33", "25", "26", "2", "3", "223", "233"};
  for (int i = 0; i < 8; ++i) hypotheses.push_back({{0, 2}, variants[i], 1.0, -static_cast<double>(i)});
  hypotheses.push_back({{4, 6}, "67", 0.0, 0.0});
  const Queries found = Planner::jointAlternatives("23456789", hypotheses, 48);
  ASSERT_EQ(found.size(), 6u);
  for (const auto& query : found) {
    EXPECT_EQ(query.input.find("4567"), query.input.size() - 6) << query.input;
    EXPECT_NE(query.input, "223456789");
    EXPECT_NE(query.input, "233456789");
  }
}

}  // namespace
}  // namespace quillix
