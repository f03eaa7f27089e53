#include "kit/learning/publication/learning_delta_publication.h"

#include <gtest/gtest.h>

#include "kit/learning/archive/learning_archive.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/model/learning_model.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/base64.h"
#include "testing/expect_failure.h"
#include "testing/personal_lexicon_fixtures.h"

namespace quillix {
namespace {

using testing::uuidOf;
using testing::wordEntry;

const encoding::Uuid group = uuidOf(0x100);

struct Learning {
  LearningModel model{LearningCapacityProfiles::expanded10000()};
  PersonalLexiconSync records;

  Learning() {
    model.setDeviceCount("ni", "你", "mac", 2);
    model.setDeviceCount("hao", "好", "mac", 5);
    model.forget("wo", "我", 0);
    records.change(wordEntry(1, "ni hao", "你好"), false, uuidOf(0xA));
    records.change(wordEntry(2, "zai jian", "再见"), false, uuidOf(0xA));
    model.mergePersonalLexicon(records);
  }
  Bytes archive() const { return model.exported(); }
};

LearningArchive payloadOf(const LearningDeltaPublication& publication) {
  EXPECT_TRUE(publication.payload);
  return LearningArchive::decode(publication.payload.value_or(Bytes()));
}

TEST(LearningDeltaPublication, EpochZeroIsRefused) {
  EXPECT_FAILURE(LearningDeltaPublication::prepare(Learning().archive(), group, 0, std::nullopt),
                 InputDataError::invalidRecord);
}

TEST(LearningDeltaPublication, WithoutAPreviousCheckpointEverythingIsPublished) {
  Learning learning;
  auto publication = LearningDeltaPublication::prepare(learning.archive(), group, 3, std::nullopt);
  EXPECT_TRUE(publication.bootstrap);
  EXPECT_EQ(publication.changedEntries, 3);
  auto payload = payloadOf(publication);
  EXPECT_EQ(payload.entries.size(), 3u);
  EXPECT_EQ(payload.capacityProfile(), LearningCapacityProfiles::expanded10000());
  ASSERT_TRUE(payload.personalLexicon);
  EXPECT_EQ(*payload.personalLexicon, learning.records);

  const auto& checkpoint = publication.checkpoint;
  EXPECT_EQ(checkpoint.version, 2);
  EXPECT_EQ(checkpoint.group, group);
  EXPECT_EQ(checkpoint.epoch, 3u);
  EXPECT_EQ(checkpoint.entries.size(), 3u);
  EXPECT_TRUE(checkpoint.entries.contains(encoding::base64(crypto::sha256(viewOf("ni\x1F你")))));
  EXPECT_EQ(checkpoint.personalEntries->size(), 2u);
  EXPECT_EQ(checkpoint.personalDigest->size(), 32u);
  EXPECT_EQ(LearningDeltaCheckpoint::fromJson(checkpoint.toJson()), checkpoint);
}

TEST(LearningDeltaPublication, EmptyLearningHasNoPayload) {
  auto publication =
      LearningDeltaPublication::prepare(LearningModel().exported(), group, 1, std::nullopt);
  EXPECT_FALSE(publication.payload);
  EXPECT_TRUE(publication.bootstrap);
  EXPECT_TRUE(publication.checkpoint.entries.empty());
  EXPECT_FALSE(publication.checkpoint.personalDigest);
  EXPECT_TRUE(publication.checkpoint.personalEntries && publication.checkpoint.personalEntries->empty());
}

TEST(LearningDeltaPublication, RepeatingWithItsOwnCheckpointPublishesNothing) {
  const auto archive = Learning().archive();
  auto first = LearningDeltaPublication::prepare(archive, group, 3, std::nullopt);
  auto second = LearningDeltaPublication::prepare(archive, group, 3, first.checkpoint);
  EXPECT_FALSE(second.payload);
  EXPECT_EQ(second.changedEntries, 0);
  EXPECT_FALSE(second.bootstrap);
  EXPECT_EQ(second.checkpoint, first.checkpoint);
}

TEST(LearningDeltaPublication, OnlyChangesAreSent) {
  Learning learning;
  const auto first = LearningDeltaPublication::prepare(learning.archive(), group, 3, std::nullopt);
  learning.model.record("hao", "好", "mac");
  auto counted = LearningDeltaPublication::prepare(learning.archive(), group, 3, first.checkpoint);
  EXPECT_EQ(counted.changedEntries, 1);
  auto payload = payloadOf(counted);
  ASSERT_EQ(payload.entries.size(), 1u);
  EXPECT_EQ(payload.entries[0].text, "好");
  EXPECT_FALSE(payload.personalLexicon);

  PersonalLexiconSync edit = learning.records;
  edit.change(wordEntry(2, "zai jian", "再見"), false, uuidOf(0xA));
  learning.model.mergePersonalLexicon(edit);
  auto edited = LearningDeltaPublication::prepare(learning.archive(), group, 3, counted.checkpoint);
  EXPECT_EQ(edited.changedEntries, 0);
  EXPECT_FALSE(edited.bootstrap);
  payload = payloadOf(edited);
  EXPECT_TRUE(payload.entries.empty());
  ASSERT_TRUE(payload.personalLexicon);
  ASSERT_EQ(payload.personalLexicon->records.size(), 1u);
  EXPECT_EQ(payload.personalLexicon->records.begin()->second.entry.text, "再見");
}

// Well-formed digests of learning that the archive does not hold.
void addEntries(LearningDeltaCheckpoint& checkpoint, std::size_t size) {
  for (unsigned i = 0; checkpoint.entries.size() < size; ++i) {
    Bytes key(32, 0xEE);
    key[0] = static_cast<std::uint8_t>(i >> 8);
    key[1] = static_cast<std::uint8_t>(i);
    checkpoint.entries[encoding::base64(key)] = Bytes(32);
  }
}

void addPersonalEntries(LearningDeltaCheckpoint& checkpoint, std::size_t size) {
  for (unsigned i = 0; checkpoint.personalEntries->size() < size; ++i) {
    (*checkpoint.personalEntries)[uuidOf(0x1000 + i).text()] = Bytes(32);
  }
}

TEST(LearningDeltaPublication, UnusablePreviousCheckpointsGiveABootstrap) {
  const auto archive = Learning().archive();
  const auto good = LearningDeltaPublication::prepare(archive, group, 3, std::nullopt).checkpoint;
  std::vector<std::pair<const char*, LearningDeltaCheckpoint>> cases;
  auto add = [&](const char* name, auto change) {
    auto checkpoint = good;
    change(checkpoint);
    cases.emplace_back(name, checkpoint);
  };
  add("version 1", [](auto& c) { c.version = 1; });
  add("another group", [](auto& c) { c.group = uuidOf(0x200); });
  add("another epoch", [](auto& c) { c.epoch = 4; });
  add("10001 entries", [](auto& c) { addEntries(c, 10001); });
  add("31-byte digest", [](auto& c) { c.entries.begin()->second.pop_back(); });
  add("key not base64", [](auto& c) { c.entries["not base64!"] = Bytes(32); });
  add("key of 31 bytes", [](auto& c) { c.entries[encoding::base64(Bytes(31))] = Bytes(32); });
  add("4001 personal items", [](auto& c) { addPersonalEntries(c, 4001); });
  add("personal key not a UUID", [](auto& c) { (*c.personalEntries)["key"] = Bytes(32); });
  add("short personal digest", [](auto& c) { c.personalDigest = Bytes(31); });
  for (const auto& [name, previous] : cases) {
    auto publication = LearningDeltaPublication::prepare(archive, group, 3, previous);
    EXPECT_TRUE(publication.bootstrap) << name;
    EXPECT_EQ(publication.changedEntries, 3) << name;
  }
}

TEST(LearningDeltaPublication, APreviousCheckpointAtItsLimitsIsUsed) {
  // Used, the previous checkpoint names learning that is gone: refused.
  const auto archive = Learning().archive();
  const auto good = LearningDeltaPublication::prepare(archive, group, 3, std::nullopt).checkpoint;
  auto entries = good;
  addEntries(entries, 10000);
  EXPECT_FAILURE(LearningDeltaPublication::prepare(archive, group, 3, entries), InputDataError::invalidRecord);
  auto personal = good;
  addPersonalEntries(personal, 4000);
  EXPECT_FAILURE(LearningDeltaPublication::prepare(archive, group, 3, personal), InputDataError::invalidRecord);
}

TEST(LearningDeltaPublication, LostLearningIsRefused) {
  Learning learning;
  const auto previous = LearningDeltaPublication::prepare(learning.archive(), group, 3, std::nullopt).checkpoint;
  LearningModel smaller(LearningCapacityProfiles::expanded10000());
  smaller.setDeviceCount("ni", "你", "mac", 2);
  smaller.mergePersonalLexicon(learning.records);
  EXPECT_FAILURE(LearningDeltaPublication::prepare(smaller.exported(), group, 3, previous), InputDataError::invalidRecord);

  Learning withoutRecords;
  withoutRecords.model = LearningModel(LearningCapacityProfiles::expanded10000());
  withoutRecords.model.setDeviceCount("ni", "你", "mac", 2);
  withoutRecords.model.setDeviceCount("hao", "好", "mac", 5);
  withoutRecords.model.forget("wo", "我", 0);
  EXPECT_FAILURE(LearningDeltaPublication::prepare(withoutRecords.archive(), group, 3, previous),
                 InputDataError::invalidRecord);
}

}  // namespace
}  // namespace quillix
