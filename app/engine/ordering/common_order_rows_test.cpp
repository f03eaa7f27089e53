#include "app/engine/ordering/common_order_rows.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quillix {
namespace {

TEST(CommonOrderRows, TheHeadIsBuiltAgainWhenTheRevisionOrThePredictionChanges) {
  struct Case {
    const char* name;
    std::int64_t revision;
    bool predictionComplete;
    bool rebuilt;
  };
  const Case cases[] = {
      {"same revision and prediction", 1, false, false},
      {"prediction completed", 1, true, true},
      {"next revision", 2, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommonOrderRows head;
    int builds = 0;
    const auto build = [&] {
      ++builds;
      return std::vector<InputCandidate>{};
    };
    head.rows(1, false, build);
    head.rows(c.revision, c.predictionComplete, build);
    EXPECT_EQ(builds, c.rebuilt ? 2 : 1);
  }
}

TEST(CommonOrderRows, TiersLastAsLongAsTheHeadTheyWereNotedFor) {
  CommonOrderRows head;
  head.rows(1, false, [&] {
    head.noteTier(7, 3);
    return std::vector<InputCandidate>{};
  });
  head.rows(1, false, [] { return std::vector<InputCandidate>{}; });
  EXPECT_EQ(head.tier(7), std::optional<std::int64_t>(3));
  EXPECT_EQ(head.tier(8), std::nullopt);

  // A deferred read marks the head stale: its tiers go with it.
  head.markStale();
  head.rows(1, false, [&] {
    head.noteTier(8, 2);
    return std::vector<InputCandidate>{};
  });
  EXPECT_EQ(head.tier(7), std::nullopt);
  EXPECT_EQ(head.tier(8), std::optional<std::int64_t>(2));
}

}  // namespace
}  // namespace quillix
