#include "kit/learning/publication/learning_delta_checkpoint.h"

#include <gtest/gtest.h>

#include "testing/personal_lexicon_fixtures.h"

namespace quillix {
namespace {

TEST(LearningDeltaCheckpoint, JsonFormIsExact) {
  LearningDeltaCheckpoint checkpoint;
  checkpoint.group = testing::uuidOf(0xAB);
  checkpoint.epoch = 9'223'372'036'854'775'809u;
  checkpoint.entries = {{"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", Bytes(32, 1)}};
  checkpoint.personalDigest = Bytes(32, 2);
  checkpoint.personalEntries = LearningDeltaCheckpoint::Digests{{testing::uuidOf(0xC).text(), Bytes(32, 3)}};
  const std::string json =
      R"({"entries":{"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=":"AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE="},)"
      R"("epoch":9223372036854775809,"group":"00000000-0000-4000-8000-0000000000AB",)"
      R"("personalDigest":"AgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgI=",)"
      R"("personalEntries":{"00000000-0000-4000-8000-00000000000C":"AwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwM="},)"
      R"("version":2})";
  EXPECT_EQ(json::write(checkpoint.toJson()), json);
  EXPECT_EQ(LearningDeltaCheckpoint::fromJson(json::parse(json)), checkpoint);

  checkpoint.personalDigest.reset();
  checkpoint.personalEntries.reset();
  const auto bare = json::parse(json::write(checkpoint.toJson()));
  EXPECT_FALSE(bare.contains("personalDigest") || bare.contains("personalEntries"));
  EXPECT_EQ(LearningDeltaCheckpoint::fromJson(bare), checkpoint);
}

}  // namespace
}  // namespace quillix
