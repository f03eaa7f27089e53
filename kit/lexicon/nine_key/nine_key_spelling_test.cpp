#include "kit/lexicon/nine_key/nine_key_spelling.h"

#include <gtest/gtest.h>

#include <set>

namespace quillix {
namespace {

using Alternatives = std::vector<NineKeySpelling::Alternative>;

TEST(NineKeySpelling, DigitCodes) {
  struct Case {
    const char* text;
    bool code;
  };
  for (const Case& c : {Case{"", false}, Case{"2a", false}, Case{"10", false}, Case{"1", false}, Case{"0", false},
                        Case{"23456789", true}, Case{"2", true}, Case{"２", false}}) {
    EXPECT_EQ(NineKeySpelling::isCode(c.text), c.code) << c.text;
  }
}

TEST(NineKeySpelling, EncodeSpellsLettersOnly) {
  struct Case {
    const char* text;
    std::optional<std::string> code;
  };
  const Case cases[] = {
      {"ni'hao", "64426"},
      {"Ni Hao", "64426"},
      {"abcdefghijklmnopqrstuvwxyz", "22233344455566677778889999"},
      {"lve", "583"},
      {"lü", std::nullopt},
      {"lu\xCC\x88", std::nullopt},  // a letter followed by a combining mark
      {"ni3", std::nullopt},
      {" '", std::nullopt},
      {"", std::nullopt},
      {"ni-hao", std::nullopt},
      {"né", std::nullopt},
      {"ni\thao", std::nullopt},
      {"\xC0", std::nullopt},  // not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(NineKeySpelling::encode(c.text), c.code) << c.text;
}

TEST(NineKeySpelling, RawCodeMixesDigitsAndLetters) {
  struct Case {
    const char* text;
    std::optional<std::string> code;
  };
  const Case cases[] = {
      {"ni3", "643"}, {"N I", "64"},         {"64'426", "64426"},     {"2a1", std::nullopt},
      {"", std::nullopt}, {"0", std::nullopt}, {"ni,", std::nullopt}, {"' ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(NineKeySpelling::rawCode(c.text), c.code) << c.text;
}

TEST(NineKeySpelling, SingleEditCosts) {
  struct Case {
    const char* a;
    const char* b;
    std::optional<double> cost;
  };
  const Case cases[] = {
      {"2", "2", 0.0},      {"5", "2", 1.0},          {"5", "3", 1.4},        {"2", "8", std::nullopt},
      {"4", "6", std::nullopt}, {"7", "9", std::nullopt}, {"5", "9", 1.4},   {"23", "32", 1.2},
      {"2468", "2486", 1.2}, {"24", "42", 1.2},        {"23", "2", 1.5},       {"223", "23", 1.5},
      {"2", "23", 1.5},      {"232", "22", 1.5},       {"234", "432", std::nullopt},
      {"2345", "3254", std::nullopt},                  // two swaps
      {"2345", "3345", 1.0}, {"23", "25", 1.4},       {"2", "222", std::nullopt},
      {"2a", "2", std::nullopt}, {"", "2", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NineKeySpelling::editCost(c.a, c.b), c.cost) << c.a << " " << c.b;
  }
}

TEST(NineKeySpelling, JointEditCosts) {
  struct Case {
    const char* a;
    const char* b;
    std::optional<double> cost;
  };
  const Case cases[] = {
      {"2", "8", 3.0},
      {"22", "55", 2.0},
      {"234", "432", 2.8},
      {"2", "222", 3.0},
      {"2", "2222", std::nullopt},
      {"2345", "3254", 2.4},   // two swaps
      {"23", "2", 1.5},        // one edit is enough
      {"64426", "6442", 1.5},
      {"64426", "644", 3.0},
      {"22", "2277", 3.0},  // two insertions
      {"2a", "2", std::nullopt},
      {"2", "", std::nullopt},
      {"28", "82", 1.2},
      {"2828", "8282", 2.4},  // two swaps
      {"2222", "8888", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NineKeySpelling::jointEditCost(c.a, c.b), c.cost) << c.a << " " << c.b;
    EXPECT_EQ(NineKeySpelling::isRelated(c.a, c.b), c.cost.has_value()) << c.a << " " << c.b;
  }
}

TEST(NineKeySpelling, LengthBoundsAreAsymmetric) {
  const std::string a(128, '2');
  const std::string b(129, '2');
  EXPECT_EQ(NineKeySpelling::editCost(a, b), 1.5);
  EXPECT_EQ(NineKeySpelling::jointEditCost(a, b), 1.5);
  EXPECT_EQ(NineKeySpelling::editCost(b, a), std::nullopt);
  EXPECT_EQ(NineKeySpelling::jointEditCost(b, a), std::nullopt);
  // Two edits over long codes stay within the five columns of each row.
  std::string c = a;
  c[10] = '3';
  c[100] = '5';
  EXPECT_EQ(NineKeySpelling::jointEditCost(a, c), 2.0);
  EXPECT_EQ(NineKeySpelling::jointEditCost(a, std::string(126, '2')), 3.0);
}

TEST(NineKeySpelling, AlternativesAreTakenFromTheFourListsInPasses) {
  EXPECT_EQ(NineKeySpelling::alternatives("23", 10),
            (Alternatives{{"22", 1.0}, {"2", 1.5}, {"233", 1.1}, {"32", 1.2}, {"25", 1.4}, {"3", 1.5}, {"223", 1.1},
                          {"26", 1.0}, {"232", 1.7}, {"33", 1.0}}));
  // Dropping either 2 gives "23": the later position comes first, at 0.9.
  EXPECT_EQ(NineKeySpelling::alternatives("223", 8),
            (Alternatives{{"222", 1.0}, {"22", 1.5}, {"2233", 1.1}, {"232", 1.2}, {"225", 1.4}, {"23", 0.9},
                          {"2223", 1.1}, {"226", 1.0}}));
  EXPECT_EQ(NineKeySpelling::alternatives("23", 1), (Alternatives{{"22", 1.0}}));
}

TEST(NineKeySpelling, AlternativesAreBounded) {
  EXPECT_TRUE(NineKeySpelling::alternatives("2", 10).empty());
  EXPECT_TRUE(NineKeySpelling::alternatives(std::string(13, '2'), 10).empty());
  EXPECT_TRUE(NineKeySpelling::alternatives("23", 0).empty());
  EXPECT_TRUE(NineKeySpelling::alternatives("2a", 10).empty());
  const Alternatives all = NineKeySpelling::alternatives("23456789", 1000);
  EXPECT_EQ(all.size(), 113u);
  EXPECT_EQ(NineKeySpelling::alternatives("2345678923", 1000).size(), 128u);
  EXPECT_EQ(NineKeySpelling::alternatives(std::string(12, '9'), 1000).size(), 128u);
  std::set<std::string> distinct;
  for (const auto& alternative : all) {
    EXPECT_NE(alternative.input, "23456789");
    EXPECT_TRUE(distinct.insert(alternative.input).second) << alternative.input;
  }
}

}  // namespace
}  // namespace quillix
