#include "repair/spelling_corrector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "text/pinyin_syllables.h"

namespace quillix::pinyin {
namespace {

const Corrector& corrector() {
  static const Corrector built(std::set<std::string>(pinyin_syllables.begin(), pinyin_syllables.end()), {});
  return built;
}

std::vector<RepairProposal> proposalsFor(const std::string& input, std::size_t limit = 64) {
  return corrector().proposals(input, limit);
}

const RepairProposal* find(const std::vector<RepairProposal>& proposals, const std::string& spelling) {
  const auto found = std::find_if(proposals.begin(), proposals.end(), [&](const auto& p) { return p.spelling == spelling; });
  return found != proposals.end() ? &*found : nullptr;
}

TEST(SpellingCorrector, RefusesInputsOutsideItsForm) {
  const std::vector<std::string> refused{"nih", std::string(97, 'a'), "niHao", "ni3hao", "ni'hao", "", "nihaoé"};
  for (const auto& input : refused) EXPECT_TRUE(proposalsFor(input).empty()) << input;
  EXPECT_TRUE(proposalsFor("nihoa", 0).empty());
  EXPECT_TRUE(Corrector({}, {}).proposals("nihoa", 64).empty());
}

TEST(SpellingCorrector, ValidSpellingsCutIntoSyllables) {
  struct Case {
    const char* text;
    bool valid;
  };
  const std::vector<Case> cases{
      {"nihao", true}, {"zhuang", true}, {"xian", true}, {"a", true},   {"", false},
      {"nihoa", false}, {"zhuangg", false}, {"v", false}, {"lve", true}, {"lue", true},  // lu + e
  };
  for (const auto& c : cases) EXPECT_EQ(corrector().valid_spelling(c.text), c.valid) << c.text;
}

TEST(SpellingCorrector, ShortInputsGetOneEditLongerOnesTwo) {
  for (const std::string input : {"nhao", "nihoa", "xiann"}) {
    const auto proposals = proposalsFor(input);
    ASSERT_FALSE(proposals.empty()) << input;
    for (const auto& p : proposals) EXPECT_EQ(p.edits, 1) << input << " " << p.spelling;
  }
  const auto longer = proposalsFor("zhnogguo");
  EXPECT_TRUE(std::any_of(longer.begin(), longer.end(), [](const auto& p) { return p.edits == 2; }));
}

TEST(SpellingCorrector, NamedCorrectionsCarryTheirEditsAndCosts) {
  struct Case {
    const char* input;
    const char* spelling;
    int edits;
    double cost;
  };
  const std::vector<Case> cases{
      {"nihoa", "nihao", 1, 1.1},     // two neighbours swapped
      {"xiann", "xian", 1, 0.9},      // a doubled letter
      {"nihhao", "nihao", 1, 0.9},    // doubled inside the input
      {"niaho", "nihao", 1, 1.1},
      {"zhongguoo", "zhongguo", 1, 0.9},
  };
  for (const auto& c : cases) {
    const auto proposals = proposalsFor(c.input);
    const auto* found = find(proposals, c.spelling);
    ASSERT_NE(found, nullptr) << c.input;
    EXPECT_EQ(found->edits, c.edits) << c.input;
    EXPECT_DOUBLE_EQ(found->cost, c.cost) << c.input;
  }
}

TEST(SpellingCorrector, NeverProposesTheInputOrASpellingTwice) {
  for (const std::string& input : std::vector<std::string>{"nihao", "xiann", "zhongguo", "shishishi", "nihaoma", std::string(24, 'a')}) {
    const auto proposals = proposalsFor(input, 100);
    EXPECT_LE(proposals.size(), 64u) << input;
    EXPECT_EQ(find(proposals, input), nullptr) << input;
    std::set<std::string> seen;
    for (const auto& p : proposals) EXPECT_TRUE(seen.insert(p.spelling).second) << input << " " << p.spelling;
  }
  EXPECT_LE(proposalsFor("zhnogguohaoma", 10).size(), 10u);
}

TEST(SpellingCorrector, ADeletionLowersTheCostOfTheLatticeEntryInItsPlace) {
  // The lattice finds xian as one letter too many (1.05); the deletion of
  // the doubled n costs 0.9 and takes over that entry where it stands.
  const auto proposals = proposalsFor("xiann");
  const auto count = std::count_if(proposals.begin(), proposals.end(), [](const auto& p) { return p.spelling == "xian"; });
  EXPECT_EQ(count, 1);
  const auto* xian = find(proposals, "xian");
  ASSERT_NE(xian, nullptr);
  EXPECT_DOUBLE_EQ(xian->cost, 0.9);
  // The nine two-syllable spellings with one letter left out (cost 1.0 and
  // two parts, penalty 1.06) rank before xian (1.05 and one part, 1.08); the
  // deletion keeps that place instead of going to the end.
  EXPECT_EQ(xian - proposals.data(), 9);
  EXPECT_EQ(proposals.back().spelling, "xinan");
}

TEST(SpellingCorrector, SwapsOfEqualLettersAreNotProposedAndLongInputsStillGetRepairs) {
  // Exchanging the two n of nnihao changes nothing, so it is never offered;
  // dropping one of them is, once, at the doubled-letter cost.
  const auto doubled = proposalsFor("nnihao");
  EXPECT_EQ(find(doubled, "nnihao"), nullptr);
  ASSERT_NE(find(doubled, "nihao"), nullptr);
  EXPECT_DOUBLE_EQ(find(doubled, "nihao")->cost, 0.9);
  // 25 letters: no transpositions, but the lattice and the deletions work.
  const std::string longInput = "zhongguorenmindehaoshihoa";
  ASSERT_EQ(longInput.size(), 25u);
  const auto proposals = proposalsFor(longInput);
  const auto* repaired = find(proposals, "zhongguorenmindehaoshihao");
  ASSERT_NE(repaired, nullptr);
  EXPECT_EQ(repaired->edits, 1);
}

TEST(SpellingCorrector, AFrequencyFavoursCommonSpellings) {
  const std::set<std::string> syllables(pinyin_syllables.begin(), pinyin_syllables.end());
  const Corrector plain(syllables, {});
  const Corrector biased(syllables, [](const std::string& s) -> std::uint64_t { return s == "xianni" ? 1000000000 : 0; });
  const auto rank = [](const std::vector<RepairProposal>& list, const std::string& s) {
    return std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.spelling == s; }) - list.begin();
  };
  const auto before = plain.proposals("xiann", 64);
  const auto after = biased.proposals("xiann", 64);
  ASSERT_LT(rank(before, "xianni"), static_cast<long>(before.size()));
  EXPECT_EQ(rank(after, "xianni"), 0);
  EXPECT_GT(rank(before, "xianni"), 0);
}

}  // namespace
}  // namespace quillix::pinyin
