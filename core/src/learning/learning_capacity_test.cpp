#include "learning/learning_capacity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/capacity_profile_table.h"

namespace quillix::learning_capacity {
namespace {

std::vector<std::int64_t> limitsOf(const Definition& d) {
  return {
#define QUILLIX_CAPACITY_LIMIT(field, legacy, expanded) d.field,
#include "learning_capacity_limits.def"
#undef QUILLIX_CAPACITY_LIMIT
  };
}

TEST(BridgeCapacityDefinitions, MatchThePublishedTableInFieldOrder) {
  auto legacy = limitsOf(Definitions::legacy_5000);
  auto expanded = limitsOf(Definitions::expanded_10000);
  ASSERT_EQ(legacy.size(), quillix::testing::kCapacityLimitTable.size());
  for (std::size_t i = 0; i < legacy.size(); ++i) {
    const auto& row = quillix::testing::kCapacityLimitTable[i];
    EXPECT_EQ(legacy[i], row.legacy5000) << row.field;
    EXPECT_EQ(expanded[i], row.expanded10000) << row.field;
  }
  EXPECT_EQ(std::string(Definitions::legacy_5000.name, Definitions::legacy_5000.name_length), "legacy-5000");
  EXPECT_EQ(Definitions::legacy_5000.version, 1);
  EXPECT_EQ(std::string(Definitions::expanded_10000.name, Definitions::expanded_10000.name_length),
            "expanded-10000");
  EXPECT_EQ(Definitions::expanded_10000.version, 2);
}

}  // namespace
}  // namespace quillix::learning_capacity
