#include "app/frontend/session/candidate_rerank_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillix {
namespace {

std::vector<InputCandidate> rows(int count) {
  std::vector<InputCandidate> made;
  for (int i = 0; i < count; ++i) made.emplace_back("w" + std::to_string(i), "ci yu", i);
  return made;
}

std::string order(const std::vector<InputCandidate>& ordered) {
  std::string text;
  for (const auto& row : ordered) text += row.text.substr(1) + " ";
  return text;
}

TEST(SemanticOrder, ScoresPlacesAndMissingScoresGiveTheKeys) {
  struct Case {
    const char* name;
    int rows;
    CandidateReranker::Scores scores;
    std::string order;
  };
  const Case cases[] = {
      // Keys -0.325 and -0.2.
      {"a positive score never gains, a negative one costs", 2, {{"0", -0.5}, {"1", 0.9}}, "1 0 "},
      // Key -1.3 against -0.2 x 6 = -1.2 at the seventh place.
      {"a missing score at the top falls behind scored rows up to place 6", 8,
       {{"1", 0}, {"2", 0.4}, {"3", 0}, {"4", 1}, {"5", 0}, {"6", 0}, {"7", 0}},
       "1 2 3 4 5 6 0 7 "},
      // -0.4 at place 0 and 0 - 0.4 at place 2.
      {"equal keys keep their order", 3, {{"0", -0.6153846153846154}, {"2", 0}}, "0 2 1 "},
      {"a score below -2 counts as -2", 2, {{"0", -9}, {"1", -2}}, "0 1 "},
      {"ids that name no row are ignored", 2, {{"7", 1}, {"x", 1}}, "0 1 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(order(semanticallyOrdered(rows(c.rows), c.scores)), c.order) << c.name;
  }
}

TEST(SemanticOrder, OnlyTheFirstTwelveRowsTakePart) {
  EXPECT_EQ(semanticallyOrdered(rows(20), {}).size(), maximumRerankItems);
}

}  // namespace
}  // namespace quillix
