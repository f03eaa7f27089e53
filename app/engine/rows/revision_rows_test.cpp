#include "app/engine/rows/revision_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillix {
namespace {

// Builds one row named after the build's number and counts the builds.
struct CountingBuild {
  int builds = 0;

  RevisionRows::Build build() {
    return [this] { return std::vector<InputCandidate>{InputCandidate("build" + std::to_string(++builds), "", 0)}; };
  }
};

std::string firstText(const std::vector<InputCandidate>& rows) { return rows.empty() ? "" : rows.front().text; }

TEST(RevisionRows, RowsAreBuiltOnceARevisionUntilMarkedStale) {
  RevisionRows cache;
  CountingBuild counting;
  EXPECT_EQ(firstText(cache.rows(1, counting.build())), "build1");
  EXPECT_EQ(firstText(cache.rows(1, counting.build())), "build1");
  EXPECT_EQ(firstText(cache.rows(2, counting.build())), "build2");
  cache.markStale();
  EXPECT_EQ(firstText(cache.rows(2, counting.build())), "build3");
  cache.forget();
  EXPECT_EQ(firstText(cache.rows(2, counting.build())), "build4");
  EXPECT_EQ(counting.builds, 4);
}

TEST(RevisionRows, ABuildThatAsksAgainSeesNoRowsRatherThanTheStaleOnes) {
  RevisionRows cache;
  cache.rows(1, [] { return std::vector<InputCandidate>{InputCandidate("old", "", 0)}; });
  std::vector<InputCandidate> seenInside{InputCandidate("unset", "", 0)};
  cache.rows(2, [&] {
    seenInside = cache.rows(2, [] { return std::vector<InputCandidate>{InputCandidate("nested", "", 0)}; });
    return std::vector<InputCandidate>{InputCandidate("new", "", 0)};
  });
  EXPECT_TRUE(seenInside.empty());
  EXPECT_EQ(firstText(cache.rows(2, [] { return std::vector<InputCandidate>(); })), "new");
}

}  // namespace
}  // namespace quillix
