#include "app/services/desktop_candidate_layout.h"

#include <gtest/gtest.h>

namespace quillix {
namespace {

void expectLayout(const DesktopCandidateLayout& layout, std::int64_t collapsed, std::int64_t columns,
                  std::int64_t rows) {
  EXPECT_EQ(layout.collapsedCount(), collapsed);
  EXPECT_EQ(layout.expandedColumns(), columns);
  EXPECT_EQ(layout.expandedRows(), rows);
}

TEST(DesktopCandidateLayout, EveryCountIsClampedToThreeThroughNine) {
  DesktopCandidateLayout layout(0, 12, 5);
  expectLayout(layout, 3, 9, 5);
  EXPECT_EQ(layout.pageSize(), 45);
  EXPECT_EQ(layout.columns(false), 3);
  EXPECT_EQ(layout.columns(true), 9);
  expectLayout(DesktopCandidateLayout(INT64_MIN, INT64_MAX, 3), 3, 9, 3);
  expectLayout(DesktopCandidateLayout(), 6, 6, 6);
  EXPECT_EQ(DesktopCandidateLayout::allowed.lower, 3);
  EXPECT_EQ(DesktopCandidateLayout::allowed.upper, 9);
}

TEST(DesktopCandidateLayout, LayoutsAreEqualWhenEveryCountIs) {
  EXPECT_EQ(DesktopCandidateLayout(1, 6, 6), DesktopCandidateLayout(3, 6, 6));
  EXPECT_NE(DesktopCandidateLayout(4, 6, 6), DesktopCandidateLayout(4, 6, 7));
  EXPECT_NE(DesktopCandidateLayout(4, 5, 6), DesktopCandidateLayout(4, 6, 5));
}

TEST(DesktopCandidateLayout, IsStoredAsAJsonObjectOfItsThreeCounts) {
  EXPECT_EQ(textOf(DesktopCandidateLayout(4, 5, 9).encoded()),
            R"({"collapsedCount":4,"expandedColumns":5,"expandedRows":9})");
  DesktopCandidateLayout layout(7, 3, 8);
  EXPECT_EQ(DesktopCandidateLayout::decoded(layout.encoded()), layout);
}

TEST(DesktopCandidateLayout, DecodingTakesMissingCountsAsSixAndClampsPresentOnes) {
  struct Case {
    std::string stored;
    std::optional<DesktopCandidateLayout> expected;
  };
  const Case cases[] = {
      {R"({"expandedRows":2})", DesktopCandidateLayout(6, 6, 3)},
      {R"({})", DesktopCandidateLayout(6, 6, 6)},
      {R"({"collapsedCount":-100,"expandedColumns":100,"expandedRows":7})", DesktopCandidateLayout(3, 9, 7)},
      {R"({"collapsedCount":4,"unknown":"ignored"})", DesktopCandidateLayout(4, 6, 6)},
      {R"({"collapsedCount":"4"})", std::nullopt},
      {R"({"collapsedCount":4.5})", std::nullopt},
      {R"({"collapsedCount":true})", std::nullopt},
      {R"({"collapsedCount":null})", std::nullopt},
      {R"({"collapsedCount":99999999999999999999})", std::nullopt},
      {R"([4,6,6])", std::nullopt},
      {R"("layout")", std::nullopt},
      {R"({"collapsedCount":4)", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DesktopCandidateLayout::decoded(bytesOf(c.stored)), c.expected) << c.stored;
  }
}

}  // namespace
}  // namespace quillix
