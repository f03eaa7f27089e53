#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/engine/native_engine.h"

namespace quillix {
namespace {

InputCandidate row(const char* text, const char* reading, std::int64_t index, bool repair = false) {
  InputCandidate candidate(text, reading, index);
  if (repair) candidate.pinyinRepair = "repaired";
  return candidate;
}

std::vector<std::string> texts(const std::vector<InputCandidate>& rows) {
  std::vector<std::string> result;
  for (const auto& candidate : rows) result.push_back(candidate.text);
  return result;
}

// Typed "zhonghu": A and C spell their reading in full, B only abbreviated.
const InputCandidate A = row("钟鹄", "zhong hu", 0);
const InputCandidate B = row("中华", "zhong hua", 1);
const InputCandidate C = row("中湖", "zhong hu", 2);

TEST(SemanticRankingMerge, RankedRowsRefillOnlyThePlacesOfTheirOwnTier) {
  struct Case {
    const char* name;
    std::vector<InputCandidate> base;
    std::vector<InputCandidate> ranked;
    std::optional<std::string> input;
    std::vector<std::string> merged;
  };
  const InputCandidate repairOne = row("一", "yi", -50000, true);
  const InputCandidate repairTwo = row("二", "er", -50001, true);
  const InputCandidate plainOne = row("三", "san", 0);
  const InputCandidate plainTwo = row("四", "si", 1);
  const Case cases[] = {
      {"nothing ranked", {A, B, C}, {}, "zhonghu", {"钟鹄", "中华", "中湖"}},
      {"full rows swap around the abbreviated one", {A, B, C}, {C, B, A}, "zhonghu", {"中湖", "中华", "钟鹄"}},
      {"an abbreviated row ranked first keeps its place", {A, B, C}, {B, C, A}, "zhonghu", {"中湖", "中华", "钟鹄"}},
      {"a ranked row of another index matches nothing",
       {A, B, C},
       {row("中湖", "zhong hu", 7), A},
       "zhonghu",
       {"钟鹄", "中华", "中湖"}},
      {"a ranked row of another text matches nothing",
       {A, B, C},
       {row("重湖", "zhong hu", 2), C, A},
       "zhonghu",
       {"中湖", "中华", "钟鹄"}},
      {"only some rows of a tier ranked: they share the places their rows held",
       {A, B, C, row("忠虎", "zhong hu", 3)},
       {C, A},
       "zhonghu",
       {"中湖", "中华", "钟鹄", "忠虎"}},
      {"without input repair rows and the others merge apart",
       {repairOne, plainOne, repairTwo, plainTwo},
       {plainTwo, repairTwo, plainOne, repairOne},
       std::nullopt,
       {"二", "四", "一", "三"}},
      {"an empty input puts every row, repaired or not, in one tier",
       {repairOne, plainOne, repairTwo, plainTwo},
       {plainTwo, repairTwo, plainOne, repairOne},
       "",
       {"四", "二", "三", "一"}},
  };
  for (const Case& c : cases) {
    const auto merged = NativeEngine::mergingSemanticRanking(c.base, c.ranked, c.input);
    EXPECT_EQ(texts(merged), c.merged) << c.name;
  }
}

TEST(SemanticRankingMerge, AMovedRowCarriesItsOwnFields) {
  auto ranked = C;
  ranked.generation = 42;
  const auto merged = NativeEngine::mergingSemanticRanking({A, B, C}, {ranked, A}, "zhonghu");
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].index, 2);
  EXPECT_EQ(merged[0].generation, 42);
  EXPECT_EQ(merged[2].index, 0);
}

}  // namespace
}  // namespace quillix
