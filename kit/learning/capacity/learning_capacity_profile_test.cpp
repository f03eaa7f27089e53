#include "kit/learning/capacity/learning_capacity_profile.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/capacity_profile_table.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

std::vector<std::int64_t> limitsOf(const LearningCapacityProfile& p) {
  return {
#define QUILLIX_CAPACITY_LIMIT(field, legacy, expanded) p.field(),
#include "learning_capacity_limits.def"
#undef QUILLIX_CAPACITY_LIMIT
  };
}

TEST(LearningCapacityProfiles, MatchThePublishedTableInFieldOrder) {
  auto legacy = limitsOf(LearningCapacityProfiles::legacy5000());
  auto expanded = limitsOf(LearningCapacityProfiles::expanded10000());
  ASSERT_EQ(legacy.size(), testing::kCapacityLimitTable.size());
  for (std::size_t i = 0; i < legacy.size(); ++i) {
    EXPECT_EQ(legacy[i], testing::kCapacityLimitTable[i].legacy5000) << testing::kCapacityLimitTable[i].field;
    EXPECT_EQ(expanded[i], testing::kCapacityLimitTable[i].expanded10000) << testing::kCapacityLimitTable[i].field;
  }
  EXPECT_EQ(LearningCapacityProfiles::legacy5000().id(), "legacy-5000");
  EXPECT_EQ(LearningCapacityProfiles::legacy5000().version(), 1);
  EXPECT_EQ(LearningCapacityProfiles::expanded10000().id(), "expanded-10000");
  EXPECT_EQ(LearningCapacityProfiles::expanded10000().version(), 2);
}

TEST(LearningCapacityProfiles, RequireResolvesExactReferencesOnly) {
  EXPECT_EQ(LearningCapacityProfiles::require("legacy-5000", 1), LearningCapacityProfiles::legacy5000());
  EXPECT_EQ(LearningCapacityProfiles::require("expanded-10000", 2), LearningCapacityProfiles::expanded10000());
  struct Reference {
    const char* id;
    std::int64_t version;
  };
  for (Reference unknown : {Reference{"legacy-5000", 2}, Reference{"expanded-10000", 1}, Reference{"", 1},
                            Reference{"Legacy-5000", 1}, Reference{"legacy-5000 ", 1}}) {
    SCOPED_TRACE(unknown.id);
    EXPECT_FAILURE(LearningCapacityProfiles::require(unknown.id, unknown.version),
                   LearningCapacityProfileError::unknownProfile);
  }
}

TEST(LearningCapacityProfiles, ProfilesCompareByEveryField) {
  EXPECT_NE(LearningCapacityProfiles::legacy5000(), LearningCapacityProfiles::expanded10000());
  EXPECT_EQ(LearningCapacityProfiles::legacy5000(), LearningCapacityProfiles::legacy5000());
}

}  // namespace
}  // namespace quillix
