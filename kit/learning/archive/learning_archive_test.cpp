#include "kit/learning/archive/learning_archive.h"

#include <gtest/gtest.h>

#include <random>

#include "kit/learning/checkpoint/rime_learning_checkpoint.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/model/learning_model.h"
#include "platform/json/json.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/learning_fixtures.h"

namespace quillix {
namespace {

const auto& legacy = LearningCapacityProfiles::legacy5000();
const auto& expanded = LearningCapacityProfiles::expanded10000();

LearningArchive decodeText(const std::string& text) { return LearningArchive::decode(viewOf(text)); }

TEST(LearningArchive, EmptyExportsAreExact) {
  EXPECT_EQ(textOf(LearningModel().exported()), R"({"entries":[],"schemaID":"quillix_pinyin","version":1})");
  EXPECT_EQ(textOf(LearningModel(expanded).exported()),
            R"({"capacity_profile":{"profile_id":"expanded-10000","profile_version":2},)"
            R"("entries":[],"schemaID":"quillix_pinyin","version":2})");
}

TEST(LearningArchive, ExportListsEveryEntryInIdOrderWithSortedKeys) {
  LearningModel model;
  model.record("b", "吧", "mac");
  model.forget("a", "阿", 0);
  model.setPinned("a b", "啊", true, "phone");
  const auto bytes = model.exported();
  EXPECT_EQ(bytes, model.exported());
  EXPECT_EQ(textOf(bytes),
            R"({"entries":[)"
            R"({"counts":{},"deleted":true,"generation":1,"pinVersion":{"device":"","sequence":0},"pinned":false,"reading":"a","text":"阿"},)"
            R"({"counts":{},"deleted":false,"generation":0,"pinVersion":{"device":"phone","sequence":1},"pinned":true,"reading":"a b","text":"啊"},)"
            R"({"counts":{"mac":1},"deleted":false,"generation":0,"pinVersion":{"device":"","sequence":0},"pinned":false,"reading":"b","text":"吧"}],)"
            R"("schemaID":"quillix_pinyin","version":1})");
}

// The streamed archive is byte for byte the written tree, for texts that
// need every escape, non-BMP text and the largest numbers.
TEST(LearningArchive, StreamedArchiveIsTheWrittenTree) {
  std::mt19937_64 random(12);
  const std::vector<std::string> pieces = {"a", "\"", "\\", "/", "\x01", "\x1F", "\x7F", "\b", "\f", "\t", "\n",
                                           "\r", "\xC3\xA9", "e\xCC\x81", "\xE5\xA2\xA8", "\xF0\x9F\x98\x80", " ", "'"};
  auto textOfPieces = [&](std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    return text;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<LearningEntry> entries;
    for (int i = 0, n = static_cast<int>(random() % 6); i < n; ++i) {
      LearningEntry entry;
      entry.reading = textOfPieces(random() % 4);
      entry.text = textOfPieces(random() % 8);
      entry.generation = random() % 3 == 0 ? UINT64_MAX : random();
      entry.deleted = random() % 2;
      entry.pinned = random() % 2;
      entry.pinVersion = {random() % 2 ? UINT64_MAX : 0, textOfPieces(random() % 3)};
      for (int d = 0, devices = static_cast<int>(random() % 4); d < devices; ++d) {
        entry.counts[textOfPieces(1 + random() % 3)] = random() % 2 ? UINT64_MAX : random() % 10;
      }
      entries.push_back(std::move(entry));
    }
    std::optional<PersonalLexiconSync> records;
    if (round % 3 == 0) records = PersonalLexiconSync();
    LearningArchive archive(std::move(entries), records, round % 2 ? legacy : expanded);
    archive.schemaID = textOfPieces(random() % 3);
    ASSERT_EQ(textOf(archive.encoded()), json::write(archive.toJson()));
  }
  LearningArchive text({}, std::nullopt, legacy);
  text.entries.emplace_back().text = "\xFF";
  EXPECT_FAILURE(text.encoded(), json::JsonError::unencodable);
}

TEST(LearningArchive, ExportOfAFullModelIsTheWrittenTree) {
  LearningModel model(expanded);
  for (int i = 0; i < 10'000; ++i) model.setDeviceCount(testing::readingOf(i), testing::textOf(i) + "\"/", "mac", i);
  std::vector<LearningEntry> sorted;
  for (const auto& [key, entry] : model.entries()) sorted.push_back(entry);
  EXPECT_EQ(textOf(model.exported()), json::write(LearningArchive(sorted, std::nullopt, expanded).toJson()));
}

// The stored forms streamed are their written trees too, also where ids of
// uncomposed texts sort otherwise than their composed keys.
TEST(LearningStoredModel, StreamedStoredFormsAreTheWrittenTrees) {
  LearningEntry decomposed;
  decomposed.reading = "a";
  decomposed.text = "e\xCC\x81z";  // raw id sorts before the next, composed id after
  decomposed.counts = {{"mac", 2}};
  LearningEntry composed = decomposed;
  composed.text = "\xC3\xA9" "a\"\\/\x01";
  for (const auto* profile : {&legacy, &expanded}) {
    LearningModel model(*profile);
    model.merge(LearningArchive({decomposed, composed}, std::nullopt, legacy).encoded());
    model.setPinned("b", "\xF0\x9F\x98\x80", true, "pad");
    RimeLearningCheckpoint checkpoint(*profile);
    checkpoint.mergeRemoteArchive(model.exported());
    checkpoint.observeExport(bytesOf("好\thao\t18\n"), "mac");
    EXPECT_EQ(textOf(checkpoint.persistedData()), json::write(checkpoint.toJson()));
    checkpoint.establishBaselineAfterImport(bytesOf("好\thao\t18\n"));
    EXPECT_EQ(textOf(checkpoint.persistedData()), json::write(checkpoint.toJson()));
    EXPECT_TRUE(RimeLearningCheckpoint::restore(checkpoint.persistedData()) == checkpoint);
  }
}

TEST(LearningArchive, ExportOverTheByteLimitIsRefused) {
  // 5000 entries of about 1.1 KB each pass the row limit and exceed 2 MiB.
  LearningModel model;
  std::string longText(1000, 'x');
  for (int i = 0; i < 2000; ++i) model.record(testing::readingOf(i), longText + std::to_string(i), "mac");
  EXPECT_FAILURE(model.exported(), InputDataError::oversized);
  LearningModel before = model;
  EXPECT_FAILURE(model.upgradeCapacity(expanded), InputDataError::oversized);
  EXPECT_TRUE(model == before);
}

TEST(LearningArchive, ExportMayFillTheByteLimitExactly) {
  const auto limit = static_cast<std::size_t>(legacy.learningArchiveBytes());
  auto withFiller = [](std::size_t words, std::size_t fillerBytes) {
    LearningModel model;
    for (std::size_t i = 0; i < words; ++i) model.record(testing::readingOf(1000 + i), std::string(800, 'x'), "mac");
    model.record("zz", std::string(fillerBytes, 'y'), "mac");
    return model;
  };
  auto sizeOf = [](const LearningModel& model) {
    std::vector<LearningEntry> entries;
    for (const auto& [key, entry] : model.entries()) entries.push_back(entry);
    return LearningArchive(std::move(entries), std::nullopt, legacy).encoded().size();
  };
  // Words of equal size (readings of one length), then a filler word that takes up the rest.
  const std::size_t base = sizeOf(withFiller(0, 1));
  const std::size_t perWord = sizeOf(withFiller(1, 1)) - base;
  const std::size_t words = (limit - base) / perWord;
  const std::size_t filler = 1 + limit - sizeOf(withFiller(words, 1));
  const LearningModel exact = withFiller(words, filler);
  ASSERT_EQ(sizeOf(exact), limit);
  EXPECT_EQ(exact.exported().size(), limit);
  EXPECT_FAILURE(withFiller(words, filler + 1).exported(), InputDataError::oversized);
}

TEST(LearningArchive, ReadingChecksVersionAndProfile) {
  EXPECT_EQ(decodeText(R"({"entries":[],"schemaID":"x","version":1})").capacityProfile(), legacy);
  EXPECT_EQ(decodeText(R"({"entries":[],"schemaID":"x","version":2,)"
                       R"("capacity_profile":{"profile_id":"expanded-10000","profile_version":2}})")
                .capacityProfile(),
            expanded);
  EXPECT_FAILURE(decodeText(R"({"entries":[],"schemaID":"x","version":1,)"
                            R"("capacity_profile":{"profile_id":"legacy-5000","profile_version":1}})"),
                 InputDataError::incompatibleSchema);
  EXPECT_FAILURE(decodeText(R"({"entries":[],"schemaID":"x","version":2})"), json::JsonError::missingKey);
  EXPECT_FAILURE(decodeText(R"({"entries":[],"schemaID":"x","version":3})"), InputDataError::incompatibleSchema);
  EXPECT_FAILURE(decodeText(R"({"entries":[],"schemaID":"x","version":2,)"
                            R"("capacity_profile":{"profile_id":"legacy-5000","profile_version":1}})"),
                 InputDataError::incompatibleSchema);
  EXPECT_FAILURE(decodeText(R"({"entries":[],"schemaID":"x","version":2,)"
                            R"("capacity_profile":{"profile_id":"expanded-10000","profile_version":3}})"),
                 LearningCapacityProfileError::unknownProfile);
  EXPECT_FAILURE(decodeText(R"({"schemaID":"x","version":1})"), json::JsonError::missingKey);
  EXPECT_FAILURE(decodeText(R"({"entries":[{"reading":"a"}],"schemaID":"x","version":1})"),
                 json::JsonError::missingKey);
  auto withEntry = [](const std::string& generation, const std::string& count) {
    return R"({"entries":[{"counts":{"m":)" + count + R"(},"deleted":false,"generation":)" + generation +
           R"(,"pinVersion":{"device":"","sequence":0},"pinned":false,"reading":"a","text":"啊"}],"schemaID":"x","version":1})";
  };
  EXPECT_EQ(decodeText(withEntry("18446744073709551615", "1")).entries[0].generation, UINT64_MAX);
  EXPECT_FAILURE(decodeText(withEntry("-1", "1")), json::JsonError::invalidValue);
  EXPECT_FAILURE(decodeText(withEntry("0", "1.5")), json::JsonError::invalidValue);
  EXPECT_FAILURE(decodeText(withEntry("0", "\"1\"")), json::JsonError::wrongType);
}

TEST(LearningArchive, ReadingKeepsDocumentOrderAndIgnoresOtherKeys) {
  auto archive = decodeText(
      R"({"entries":[)"
      R"({"counts":{"m":2},"deleted":false,"generation":0,"pinVersion":{"device":"","sequence":0},"pinned":false,"reading":"b","text":"吧","extra":1},)"
      R"({"counts":{},"deleted":false,"generation":0,"pinVersion":{"device":"","sequence":0},"pinned":false,"reading":"A","text":"阿"}],)"
      R"("schemaID":"quillix_pinyin","version":1,"extra":true})");
  ASSERT_EQ(archive.entries.size(), 2u);
  EXPECT_EQ(archive.entries[0].reading, "b");
  EXPECT_EQ(archive.entries[0].counts.at("m"), 2u);
  EXPECT_EQ(archive.entries[1].reading, "A");  // not normalised while reading
}

TEST(LearningArchive, WritingRefusesAVersionThatDoesNotFitItsProfile) {
  LearningArchive archive({}, std::nullopt, expanded);
  archive.version = 1;
  EXPECT_FAILURE(archive.encoded(), InputDataError::incompatibleSchema);
}

TEST(LearningArchive, KeepsItsProfileWhenTheCallersCopyIsGone) {
  auto build = [] {
    LearningCapacityProfile copy = expanded;
    return LearningArchive({}, std::nullopt, copy);
  };
  const LearningArchive archive = build();
  EXPECT_EQ(archive.capacityProfile(), expanded);
  EXPECT_EQ(textOf(archive.encoded()), textOf(LearningModel(expanded).exported()));
}

TEST(LearningStoredModel, FlatAndProfiledForms) {
  LearningModel model;
  model.record("a", "啊", "mac");
  model.setLearningEnabled(false);
  EXPECT_EQ(json::write(model.stored()),
            R"({"entries":{"a\u001f啊":{"counts":{"mac":1},"deleted":false,"generation":0,)"
            R"("pinVersion":{"device":"","sequence":0},"pinned":false,"reading":"a","text":"啊"}},"learningEnabled":false})");
  EXPECT_TRUE(LearningModel::fromStored(json::write(model.stored())) == model);

  model.upgradeCapacity(expanded);
  const auto stored = model.stored();
  EXPECT_EQ(stored.size(), 2u);
  EXPECT_EQ(json::write(stored.at("capacity_profile")), R"({"profile_id":"expanded-10000","profile_version":2})");
  EXPECT_TRUE(LearningModel::fromStored(json::write(stored)) == model);
}

TEST(LearningStoredModel, ReadingRefusesMixedOrInconsistentForms) {
  const std::string entry =
      R"({"counts":{},"deleted":false,"generation":0,"pinVersion":{"device":"","sequence":0},"pinned":false,"reading":"A","text":"啊"})";
  auto read = [](const std::string& text) { return LearningModel::fromStored(text); };
  EXPECT_FAILURE(read(R"({"capacity_profile":{"profile_id":"expanded-10000","profile_version":2},"entries":{},)"
                      R"("profiled_model":{"entries":{},"learningEnabled":true}})"),
                 InputDataError::incompatibleSchema);
  EXPECT_FAILURE(read(R"({"entries":{},"learningEnabled":true,"profiled_model":{}})"),
                 InputDataError::incompatibleSchema);
  EXPECT_FAILURE(read(R"({"capacity_profile":{"profile_id":"legacy-5000","profile_version":1},)"
                      R"("profiled_model":{"entries":{},"learningEnabled":true}})"),
                 InputDataError::incompatibleSchema);
  EXPECT_FAILURE(read(R"({"entries":{"a\u001f啊":)" + entry + R"(},"learningEnabled":true})"),
                 InputDataError::invalidRecord);
  EXPECT_EQ(read(R"({"entries":{"A\u001f啊":)" + entry + R"(},"learningEnabled":true})").entries().size(), 1u);
  EXPECT_FAILURE(read(R"({"entries":{}})"), json::JsonError::missingKey);
}

}  // namespace
}  // namespace quillix
