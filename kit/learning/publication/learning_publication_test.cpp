#include "kit/learning/publication/learning_publication.h"

#include <gtest/gtest.h>

namespace quillix {
namespace {

const encoding::Uuid group = encoding::Uuid::parse("00000000-0000-4000-8000-000000000001");
const encoding::Uuid otherGroup = encoding::Uuid::parse("00000000-0000-4000-8000-000000000002");
const Bytes digest(32, 7);

TEST(LearningPublication, NeededUnlessDigestGroupAndEpochAllMatch) {
  EXPECT_FALSE(LearningPublication::needed(digest, group, 3, digest, group, 3));
  EXPECT_TRUE(LearningPublication::needed(digest, group, 3, Bytes(32, 8), group, 3));
  EXPECT_TRUE(LearningPublication::needed(digest, group, 3, digest, otherGroup, 3));
  EXPECT_TRUE(LearningPublication::needed(digest, group, 3, digest, group, 4));
  EXPECT_TRUE(LearningPublication::needed(digest, group, 3, std::nullopt, group, 3));
  EXPECT_TRUE(LearningPublication::needed(digest, group, 3, digest, std::nullopt, 3));
  EXPECT_TRUE(LearningPublication::needed(digest, group, 3, digest, group, std::nullopt));
}

TEST(LearningTransportPolicy, CloudLeaseBoundaries) {
  constexpr std::uint64_t now = 1'000'000'000;
  EXPECT_FALSE(LearningTransportPolicy::cloudIsCurrent(now, now - 604'800, true, true));
  EXPECT_TRUE(LearningTransportPolicy::cloudIsCurrent(now, now - 604'799, true, true));
  EXPECT_TRUE(LearningTransportPolicy::cloudIsCurrent(now, now, true, true));
  EXPECT_FALSE(LearningTransportPolicy::cloudIsCurrent(now, now + 1, true, true));
  EXPECT_FALSE(LearningTransportPolicy::cloudIsCurrent(now, std::nullopt, true, true));
  EXPECT_FALSE(LearningTransportPolicy::cloudIsCurrent(now, now, false, true));
  EXPECT_FALSE(LearningTransportPolicy::cloudIsCurrent(now, now, true, false));
}

TEST(LearningTransportPolicy, CompatibilityPassBoundaries) {
  constexpr std::uint64_t now = 1'000'000'000;
  EXPECT_TRUE(LearningTransportPolicy::legacyCompatibilityDue(now, now, false));
  EXPECT_TRUE(LearningTransportPolicy::legacyCompatibilityDue(now, now - 86'400, true));
  EXPECT_FALSE(LearningTransportPolicy::legacyCompatibilityDue(now, now - 86'399, true));
  EXPECT_FALSE(LearningTransportPolicy::legacyCompatibilityDue(now, now, true));
  EXPECT_TRUE(LearningTransportPolicy::legacyCompatibilityDue(now, now + 1, true));
  EXPECT_TRUE(LearningTransportPolicy::legacyCompatibilityDue(now, std::nullopt, true));
  EXPECT_TRUE(LearningTransportPolicy::legacyCompatibilityDue(0, 0, false));
}

}  // namespace
}  // namespace quillix
