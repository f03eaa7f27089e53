#include "kit/learning/recency/recent_learning_model.h"

#include <gtest/gtest.h>

#include "kit/learning/archive/learning_archive.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/model/learning_model.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/personal_lexicon_fixtures.h"
#include "testing/recency_fixtures.h"

namespace quillix {
namespace {

using testing::datedWords;
using testing::expectRefusedUnchanged;
using testing::learnedWord;
using testing::recencyArchive;
using testing::recencyEntry;
using testing::ReplicaCounts;
using Buckets = std::vector<RecentLearningBucket>;

const auto& legacy = LearningCapacityProfiles::legacy5000();
const auto& expanded = LearningCapacityProfiles::expanded10000();
const RecentLearningPolicy policy(1000, 30);

const RecentLearningEntry& entryOf(const RecentLearningModel& model, const std::string& reading, const std::string& text) {
  const auto* entry = model.find(LearningEntry::idOf(reading, text));
  EXPECT_NE(entry, nullptr) << reading;
  static const RecentLearningEntry none;
  return entry ? *entry : none;
}

// A legacy model holding 啊 (mac 4, two dated uses on day 999).
RecentLearningModel smallModel() {
  return RecentLearningModel(
      recencyArchive({recencyEntry(learnedWord("a", "啊", {{"mac", 4}}), {{999, {{"mac", 2}}}})}, legacy), policy);
}

Bytes learningArchive(std::vector<LearningEntry> words, const LearningCapacityProfile& profile = legacy) {
  return LearningArchive(std::move(words), std::nullopt, profile).encoded();
}

TEST(RecentLearningModel, EmptyModelsExportAndRestore) {
  const RecentLearningModel fresh;
  EXPECT_EQ(fresh.capacityProfile(), legacy);
  EXPECT_TRUE(fresh.learningEnabled());
  EXPECT_FALSE(fresh.personalLexicon());
  EXPECT_EQ(textOf(fresh.exported(policy)),
            R"({"algorithmVersion":1,"entries":[],"schemaID":"quillix_pinyin_recency","version":2})");
  EXPECT_EQ(textOf(RecentLearningModel(expanded).exported(policy)),
            R"({"algorithmVersion":1,"capacity_profile":{"profile_id":"expanded-10000","profile_version":2},)"
            R"("entries":[],"schemaID":"quillix_pinyin_recency","version":3})");
  for (const auto* profile : {&legacy, &expanded}) {
    RecentLearningModel empty(*profile);
    empty.setLearningEnabled(false);
    const RecentLearningModel restored(empty.exported(policy), RecentLearningPolicy(90, 1));
    EXPECT_TRUE(restored.entries().empty());
    EXPECT_EQ(restored.capacityProfile(), *profile);
    EXPECT_TRUE(restored.learningEnabled());
  }
}

TEST(RecentLearningModel, ExportSortsByComposedIdAndIsDeterministic) {
  // Decomposed é sorts before f by its bytes, after it once composed.
  const auto decomposed = recencyEntry(learnedWord("a", "e\xCC\x81", {{"mac", 1}}));
  const auto plain = recencyEntry(learnedWord("a", "f", {{"mac", 1}}));
  const RecentLearningModel one(recencyArchive({decomposed, plain}, legacy), policy);
  const RecentLearningModel other(recencyArchive({plain, decomposed}, legacy), policy);
  const auto bytes = one.exported(policy);
  EXPECT_EQ(bytes, other.exported(policy));
  const auto archive = RecentLearningArchive::decode(bytes);
  ASSERT_EQ(archive.entries.size(), 2u);
  EXPECT_EQ(archive.entries[0].word.text, "f");
  EXPECT_NE(one.find("a\x1F\xC3\xA9"), nullptr);
}

TEST(RecentLearningModel, ExportKeepsTheModelAndWritesOnlyTheWindow) {
  const RecentLearningModel model = smallModel();
  const RecentLearningPolicy later(1100, 30);
  const auto archive = RecentLearningArchive::decode(model.exported(later));
  EXPECT_TRUE(archive.entries.at(0).buckets.empty());
  EXPECT_EQ(archive.entries.at(0).word.counts, (ReplicaCounts{{"mac", 4}}));
  EXPECT_EQ(entryOf(model, "a", "啊").buckets, (Buckets{{999, {{"mac", 2}}}}));
}

TEST(RecentLearningModel, ExportIsTheArchiveTextOfItsWindow) {
  PersonalLexiconSync lexicon;
  lexicon.change(testing::wordEntry(1, "mz", "墨\"舟"), false, testing::uuidOf(9));
  // Sorted by id and within the window: exporting gives the archive back byte for byte.
  const std::vector<RecentLearningEntry> entries = {
      recencyEntry(learnedWord("a", "啊", {{"mac", 3}, {"phone", 2}}), {{999, {{"mac", 1}, {"phone", 2}}}, {1000, {{"mac", 1}}}}),
      recencyEntry(learnedWord("b", "不", {{"phone", 1}})),
      recencyEntry(learnedWord("c", "词\\\"", {{"mac", 1}}), {{1000, {{"mac", 1}}}})};
  for (const auto* profile : {&legacy, &expanded}) {
    for (const auto& carried : {std::optional<PersonalLexiconSync>(), std::optional(lexicon)}) {
      const auto archive = recencyArchive(entries, *profile, carried);
      EXPECT_EQ(textOf(RecentLearningModel(archive, policy).exported(policy)), textOf(archive));
    }
  }
}

TEST(RecentLearningModel, WordAndComponentLimits) {
  // A full legacy model makes room for one more word used more than the
  // least used one, as the learning model does; an expanded one takes it.
  RecentLearningModel full(recencyArchive(datedWords(5000, 0, 0), legacy), policy);
  const auto extra = recencyArchive({recencyEntry(learnedWord("zz", "新", {{"mac", 1}}))}, legacy);
  const auto used = recencyArchive({recencyEntry(learnedWord("zz", "新", {{"mac", 1'000}}))}, legacy);
  full.merge(used, policy);
  EXPECT_EQ(full.entries().size(), 5000u);
  EXPECT_TRUE(full.find(LearningEntry::idOf("zz", "新")));
  EXPECT_NO_THROW(full.exported(policy));
  RecentLearningModel roomy(recencyArchive(datedWords(5000, 0, 0), expanded), policy);
  roomy.merge(extra, policy);
  EXPECT_EQ(roomy.entries().size(), 5001u);
  EXPECT_NO_THROW(roomy.exported(policy));
  // The archive's own profile bounds its rows, whatever the model's.
  expectRefusedUnchanged(roomy, InputDataError::oversized,
                         [&](auto& m) { m.merge(recencyArchive(datedWords(5001, 0, 0), legacy), policy); });

  // 400 words of 100 cells and one more cell: 40,001 cells inside the window.
  const RecentLearningPolicy wide(1000, 90);
  auto entries = datedWords(400, 50, 951);
  for (auto& entry : entries) {
    for (auto& bucket : entry.buckets) bucket.counts["phone"] = 1;
    entry.word.counts["phone"] = 50;
  }
  auto last = datedWords(401, 1, 990).back();
  entries.push_back(last);
  const auto crowded = recencyArchive(entries, legacy);
  EXPECT_FAILURE(RecentLearningModel(crowded, wide), InputDataError::oversized);
  entries.pop_back();
  EXPECT_NO_THROW(RecentLearningModel(recencyArchive(entries, legacy), wide));
  // The same cells outside the window do not count, and are dropped.
  const RecentLearningModel later(crowded, RecentLearningPolicy(1100, 30));
  EXPECT_EQ(later.entries().size(), 401u);
  EXPECT_TRUE(entryOf(later, testing::readingOf(0), testing::textOf(0)).buckets.empty());
  EXPECT_EQ(RecentLearningModel::componentLimit, legacy.recentComponents());
  EXPECT_EQ(RecentLearningModel::byteLimit, legacy.recentArchiveBytes());
}

TEST(RecentLearningModel, ReadersRefuseBadArchivesWhole) {
  const auto good = recencyEntry(learnedWord("b", "不", {{"mac", 1}}));
  const auto body = [](const std::string& schema, int algorithm) {
    return bytesOf(R"({"algorithmVersion":)" + std::to_string(algorithm) + R"(,"entries":[],"schemaID":")" + schema +
                   R"(","version":2})");
  };
  struct Case {
    std::string name;
    Bytes bytes;
    InputDataError error;
  };
  const std::vector<Case> cases{
      {"too long, before decoding", Bytes(2'097'153, ' '), InputDataError::oversized},
      {"the learning schema", body("quillix_pinyin", 1), InputDataError::incompatibleSchema},
      {"another algorithm", body("quillix_pinyin_recency", 2), InputDataError::incompatibleSchema},
      {"one id twice", recencyArchive({good, recencyEntry(learnedWord("b", "不", {{"phone", 1}}))}, legacy),
       InputDataError::duplicateEntry},
      {"one id twice, once decomposed",
       recencyArchive({recencyEntry(learnedWord("e", "\xC3\xA9")), recencyEntry(learnedWord("e", "e\xCC\x81"))}, legacy),
       InputDataError::duplicateEntry},
      {"an invalid entry after a good one",
       recencyArchive({good, recencyEntry(learnedWord("c", "从", {{"mac", 1}}), {{999, {{"mac", 2}}}})}, legacy),
       InputDataError::invalidRecord},
      {"an invalid word", recencyArchive({recencyEntry(learnedWord("c3", "从"))}, legacy), InputDataError::invalidRecord},
  };
  const RecentLearningModel model = smallModel();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InputDataError expected = c.error;
    EXPECT_FAILURE(RecentLearningModel(c.bytes, policy), expected);
    expectRefusedUnchanged(model, expected, [&](auto& m) { m.merge(c.bytes, policy); });
  }
  EXPECT_FAILURE(RecentLearningModel(viewOf("{"), policy), json::JsonError::malformed);
  expectRefusedUnchanged(model, json::JsonError::missingKey,
                         [&](auto& m) { m.merge(viewOf(R"({"version":2,"schemaID":"x"})"), policy); });
}

TEST(RecentLearningModel, MergeHonoursProfilePairings) {
  const auto expandedArchive = recencyArchive({recencyEntry(learnedWord("b", "不", {{"mac", 1}}))}, expanded);
  expectRefusedUnchanged(smallModel(), InputDataError::incompatibleSchema,
                         [&](auto& m) { m.merge(expandedArchive, policy); });
  RecentLearningModel roomy(expanded);
  roomy.merge(smallModel().exported(policy), policy);
  EXPECT_EQ(entryOf(roomy, "a", "啊").buckets, (Buckets{{999, {{"mac", 2}}}}));
  roomy.merge(expandedArchive, policy);
  EXPECT_EQ(roomy.entries().size(), 2u);
  EXPECT_EQ(RecentLearningModel(expandedArchive, policy).capacityProfile(), expanded);
}

TEST(RecentLearningModel, MergeCombinesWordsDaysAndPersonalLexicon) {
  RecentLearningModel model = smallModel();
  model.setLearningEnabled(false);
  PersonalLexiconSync lexicon;
  lexicon.change(testing::wordEntry(1, "mz", "墨舟"), false, testing::uuidOf(9));
  const auto incoming = recencyArchive(
      {recencyEntry(learnedWord("a", "啊", {{"mac", 3}, {"phone", 2}}), {{999, {{"mac", 1}, {"phone", 2}}}}),
       recencyEntry(learnedWord("b", "不", {{"phone", 1}}), {{1000, {{"phone", 1}}}, {900, {{"phone", 1}}}})},
      legacy, lexicon);
  // Invalid as it stands (900 lies outside the window but still counts here).
  auto stored = RecentLearningArchive::decode(incoming).entries;
  stored[1].word.counts["phone"] = 2;
  model.merge(recencyArchive(stored, legacy, lexicon), policy);

  EXPECT_EQ(entryOf(model, "a", "啊").word.counts, (ReplicaCounts{{"mac", 4}, {"phone", 2}}));
  EXPECT_EQ(entryOf(model, "a", "啊").buckets, (Buckets{{999, {{"mac", 2}, {"phone", 2}}}}));
  EXPECT_EQ(entryOf(model, "b", "不").buckets, (Buckets{{1000, {{"phone", 1}}}}));
  EXPECT_EQ(model.personalLexicon(), lexicon);
  EXPECT_FALSE(model.learningEnabled());
  EXPECT_FAILURE(model.merge(incoming, policy), InputDataError::invalidRecord);

  // Per-day maxima above the merged cumulative count refuse the whole merge.
  const auto crowding = recencyArchive(
      {recencyEntry(learnedWord("b", "不", {{"phone", 2}}), {{998, {{"phone", 2}}}}),
       recencyEntry(learnedWord("c", "从", {{"mac", 1}}))},
      legacy);
  expectRefusedUnchanged(model, InputDataError::invalidRecord, [&](auto& m) { m.merge(crowding, policy); });
}

TEST(RecentLearningModel, MergeLegacyFollowsGenerations) {
  RecentLearningModel model(recencyArchive({recencyEntry(learnedWord("a", "啊", {{"mac", 4}}, 1), {{999, {{"mac", 2}}}}),
                                            recencyEntry(learnedWord("b", "不", {{"mac", 4}}, 1), {{999, {{"mac", 2}}}}),
                                            recencyEntry(learnedWord("c", "从", {{"mac", 4}}, 1), {{999, {{"mac", 2}}}})},
                                           legacy),
                            policy);
  auto older = learnedWord("c", "从", {{"mac", 9}}, 0);
  older.pinned = true;
  older.pinVersion = {5, "phone"};
  PersonalLexiconSync lexicon;
  lexicon.change(testing::wordEntry(1, "mz", "墨舟"), false, testing::uuidOf(9));
  model.mergeLegacy(LearningArchive({learnedWord("a", "啊", {{"phone", 7}}, 2), learnedWord("b", "不", {{"mac", 3}, {"phone", 1}}, 1),
                                     older, learnedWord("d", "的", {{"phone", 1}})},
                                    lexicon, legacy)
                        .encoded(),
                    policy);
  EXPECT_EQ(entryOf(model, "a", "啊").word.counts, (ReplicaCounts{{"phone", 7}}));
  EXPECT_TRUE(entryOf(model, "a", "啊").buckets.empty());
  EXPECT_EQ(entryOf(model, "b", "不").word.counts, (ReplicaCounts{{"mac", 4}, {"phone", 1}}));
  EXPECT_EQ(entryOf(model, "b", "不").buckets, (Buckets{{999, {{"mac", 2}}}}));
  EXPECT_EQ(entryOf(model, "c", "从").word.counts, (ReplicaCounts{{"mac", 4}}));
  EXPECT_TRUE(entryOf(model, "c", "从").word.pinned);
  EXPECT_TRUE(entryOf(model, "d", "的").buckets.empty());
  EXPECT_EQ(model.personalLexicon(), lexicon);

  // The learning model's own checks apply.
  expectRefusedUnchanged(model, InputDataError::incompatibleSchema,
                         [&](auto& m) { m.mergeLegacy(recencyArchive({}, expanded), policy); });
  expectRefusedUnchanged(model, InputDataError::incompatibleSchema,
                         [&](auto& m) { m.mergeLegacy(learningArchive({}, expanded), policy); });
  expectRefusedUnchanged(model, InputDataError::duplicateEntry, [&](auto& m) {
    m.mergeLegacy(learningArchive({learnedWord("e", "额"), learnedWord("e", "额")}), policy);
  });
}

TEST(RecentLearningModel, Projections) {
  RecentLearningModel model = smallModel();
  model.recordLocalDelta("b", "不", "mac", 2, 1000, policy);
  model.remove(LearningEntry::idOf("a", "啊"), policy);
  const auto projection = LearningArchive::decode(model.cumulativeProjection());
  EXPECT_EQ(projection.capacityProfile(), legacy);
  ASSERT_EQ(projection.entries.size(), 2u);
  EXPECT_TRUE(projection.entries[0].deleted);
  EXPECT_EQ(projection.entries[0].counts, (ReplicaCounts{{"mac", 4}}));
  EXPECT_EQ(projection.entries[1].counts, (ReplicaCounts{{"mac", 2}}));
  EXPECT_EQ(model.legacyProjection(), model.cumulativeProjection());

  model.upgradeCapacity(expanded, policy);
  EXPECT_EQ(LearningArchive::decode(model.cumulativeProjection()).capacityProfile(), expanded);
  EXPECT_FAILURE(model.legacyProjection(), InputDataError::incompatibleSchema);
}

TEST(RecentLearningModel, UpgradeCapacityNeverShrinks) {
  RecentLearningModel model = smallModel();
  model.upgradeCapacity(legacy, policy);
  EXPECT_EQ(model.capacityProfile(), legacy);
  model.upgradeCapacity(expanded, policy);
  EXPECT_EQ(model.capacityProfile(), expanded);
  EXPECT_EQ(RecentLearningArchive::decode(model.exported(policy)).version, 3);
  EXPECT_EQ(entryOf(model, "a", "啊").buckets, (Buckets{{999, {{"mac", 2}}}}));
  expectRefusedUnchanged(model, InputDataError::incompatibleSchema, [&](auto& m) { m.upgradeCapacity(legacy, policy); });
}

}  // namespace
}  // namespace quillix
