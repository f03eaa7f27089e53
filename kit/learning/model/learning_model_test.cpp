#include "kit/learning/model/learning_model.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

#include "kit/learning/archive/learning_archive.h"
#include "kit/learning/archive/record_json.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/learning_fixtures.h"
#include "testing/personal_lexicon_fixtures.h"

namespace quillix {
namespace {

const auto& legacy = LearningCapacityProfiles::legacy5000();
const auto& expanded = LearningCapacityProfiles::expanded10000();
constexpr auto lastValue = std::numeric_limits<std::uint64_t>::max();

LearningModel fullModel(const LearningCapacityProfile& profile) {
  LearningModel model(profile);
  for (std::int64_t i = 0; i < profile.termRows(); ++i) {
    model.setDeviceCount(testing::readingOf(i), testing::textOf(i), "mac", 3);
  }
  return model;
}

const LearningEntry& entryOf(const LearningModel& model, const std::string& reading, const std::string& text) {
  const auto* entry = model.find(LearningEntry::idOf(reading, text));
  EXPECT_NE(entry, nullptr) << reading;
  static const LearningEntry none;
  return entry ? *entry : none;
}

// Runs a failing operation on a copy and proves the copy did not change.
template <typename Error, typename Operation>
void expectRefusedUnchanged(const LearningModel& model, Error error, Operation operation) {
  LearningModel copy = model;
  EXPECT_FAILURE(operation(copy), error);
  EXPECT_TRUE(copy == model);
}

Bytes archiveOf(std::vector<LearningEntry> entries, const LearningCapacityProfile& profile) {
  return LearningArchive(std::move(entries), std::nullopt, profile).encoded();
}

LearningEntry entry(std::string reading, std::string text, std::map<std::string, std::uint64_t> counts = {}) {
  LearningEntry e;
  e.reading = std::move(reading);
  e.text = std::move(text);
  e.counts = std::move(counts);
  return e;
}

TEST(LearningModel, StartsEmptyUnderItsProfile) {
  LearningModel model;
  EXPECT_TRUE(model.entries().empty());
  EXPECT_TRUE(model.learningEnabled());
  EXPECT_FALSE(model.personalLexicon());
  EXPECT_EQ(model.capacityProfile(), legacy);
  EXPECT_EQ(LearningModel(expanded).capacityProfile(), expanded);
}

TEST(LearningModel, RecordNormalisesTheWord) {
  LearningModel model;
  model.record("Ni HAO", "Cafe\xCC\x81", "mac");
  model.record("ni hao", "Caf\xC3\xA9", "mac");
  ASSERT_EQ(model.entries().size(), 1u);
  const auto& e = entryOf(model, "ni hao", "Caf\xC3\xA9");
  EXPECT_EQ(e.reading, "ni hao");
  EXPECT_EQ(e.text, "Caf\xC3\xA9");
  EXPECT_EQ(e.counts.at("mac"), 2u);
}

TEST(LearningModel, CountsStopAtTheCap) {
  LearningModel model;
  model.setDeviceCount("a", "啊", "mac", 1'000'000'000);
  model.record("a", "啊", "mac");
  EXPECT_EQ(entryOf(model, "a", "啊").counts.at("mac"), 1'000'000'000u);
  model.setDeviceCount("a", "啊", "mac", 5);  // never lowers
  EXPECT_EQ(entryOf(model, "a", "啊").counts.at("mac"), 1'000'000'000u);
  expectRefusedUnchanged(model, InputDataError::invalidRecord,
                         [](auto& m) { m.setDeviceCount("a", "啊", "ipad", 1'000'000'001); });
  expectRefusedUnchanged(model, InputDataError::invalidRecord, [](auto& m) { m.record("a", "啊", ""); });
  expectRefusedUnchanged(model, InputDataError::invalidRecord, [](auto& m) { m.record("a1", "啊", "mac"); });
  expectRefusedUnchanged(model, InputDataError::invalidRecord, [](auto& m) { m.record("\xC3", "啊", "mac"); });
  expectRefusedUnchanged(model, InputDataError::invalidRecord, [](auto& m) { m.record("a", "\xC3", "mac"); });
}

TEST(LearningModel, BytesThatAreNotTextAreRefusedAsRecords) {
  LearningModel model;
  model.record("a", "啊", "mac");
  expectRefusedUnchanged(model, InputDataError::invalidRecord, [](auto& m) { m.record("a", "\xE5\x95", "mac"); });
  expectRefusedUnchanged(model, InputDataError::invalidRecord, [](auto& m) { m.record("\xFF", "啊", "mac"); });
  expectRefusedUnchanged(model, InputDataError::invalidRecord, [](auto& m) { m.record("a", "啊", "\xFF"); });
  expectRefusedUnchanged(model, InputDataError::invalidRecord, [](auto& m) { m.forget("a", "\xFF", 0); });
  // Removing and restoring never throw: nothing is held under such an id.
  const LearningModel before = model;
  model.remove("a\x1F\xFF");
  model.restore("a\x1F\xFF", 0);
  EXPECT_EQ(model.find("a\x1F\xFF"), nullptr);
  EXPECT_TRUE(model == before);
}

TEST(LearningModel, LearningSwitchedOffCountsNothing) {
  LearningModel model;
  model.setLearningEnabled(false);
  model.record("a", "啊", "mac");
  model.record("bad reading 3", "啊", "mac");
  model.setDeviceCount("a", "啊", "mac", 4);
  EXPECT_TRUE(model.entries().empty());
  // Explicit requests still apply.
  model.setPinned("a", "啊", true, "mac");
  model.forget("b", "吧", 0);
  EXPECT_TRUE(model.relearnDeleted("b", "吧", "mac", 0, false));
  model.resetFrequency("a", "啊", 0);
  EXPECT_EQ(model.entries().size(), 2u);
}

TEST(LearningModel, TombstonesAreNotLearnedByUse) {
  LearningModel model;
  model.record("a", "啊", "mac");
  model.forget("a", "啊", 0);
  model.record("a", "啊", "mac");
  model.setDeviceCount("a", "啊", "mac", 9);
  EXPECT_TRUE(entryOf(model, "a", "啊").counts.empty());
  expectRefusedUnchanged(model, InputDataError::invalidRecord, [](auto& m) { m.setPinned("a", "啊", true, "mac"); });
  expectRefusedUnchanged(model, InputDataError::invalidRecord, [](auto& m) { m.resetFrequency("a", "啊", 0); });
}

TEST(LearningModel, PinStampsFollowTheLargestSequence) {
  LearningModel model;
  model.setPinned("a", "啊", true, "mac");
  EXPECT_EQ(entryOf(model, "a", "啊").pinVersion, (LogicalVersion{1, "mac"}));

  LearningEntry stamped = entry("b", "吧");
  stamped.pinVersion = {41, "phone"};
  model.merge(archiveOf({stamped}, legacy));
  model.setPinned("c", "从", false, "mac");
  const auto& c = entryOf(model, "c", "从");
  EXPECT_EQ(c.pinVersion, (LogicalVersion{42, "mac"}));
  EXPECT_FALSE(c.pinned);
  EXPECT_TRUE(c.counts.empty());

  stamped.pinVersion = {lastValue, "phone"};
  LearningModel exhausted;
  exhausted.merge(archiveOf({stamped}, legacy));
  expectRefusedUnchanged(exhausted, InputDataError::oversized, [](auto& m) { m.setPinned("a", "啊", true, "mac"); });
  exhausted.record("a", "啊", "mac");
  exhausted.forget("a", "啊", 0);  // unpinned: needs no stamp
}

TEST(LearningModel, ForgetReplacesTheWordsState) {
  LearningModel model;
  model.record("a", "啊", "mac");
  model.forget("a", "啊", 9, "mac");
  const auto& a = entryOf(model, "a", "啊");
  EXPECT_TRUE(a.deleted);
  EXPECT_EQ(a.generation, 10u);
  EXPECT_TRUE(a.counts.empty());
  EXPECT_EQ(a.pinVersion, (LogicalVersion{0, ""}));  // unpinned: stamp stays

  model.setPinned("b", "吧", true, "phone");
  model.forget("b", "吧", 0);
  const auto& b = entryOf(model, "b", "吧");
  EXPECT_FALSE(b.pinned);
  EXPECT_EQ(b.pinVersion, (LogicalVersion{2, "phone"}));
  EXPECT_EQ(b.generation, 1u);

  model.forget("c", "从", 0, "mac");  // an unknown word becomes a tombstone
  EXPECT_TRUE(entryOf(model, "c", "从").deleted);
  model.forget("c", "从", 0);  // forgetting again advances the generation
  EXPECT_EQ(entryOf(model, "c", "从").generation, 2u);
  expectRefusedUnchanged(model, InputDataError::invalidRecord, [](auto& m) { m.forget("d", "的", lastValue); });
  model.setPinned("e", "饿", true, "mac");
  expectRefusedUnchanged(model, InputDataError::invalidRecord,
                         [](auto& m) { m.forget("e", "饿", 0, std::string(129, 'x')); });
}

TEST(LearningModel, StateReplacementsTakeTheLargerGeneration) {
  using Operation = void (*)(LearningModel&, std::uint64_t known);
  struct Case {
    const char* name;
    bool heldDeleted;
    Operation operation;
  };
  const Case cases[] = {
      {"forget", false, [](LearningModel& m, std::uint64_t known) { m.forget("a", "啊", known); }},
      {"reset", false, [](LearningModel& m, std::uint64_t known) { m.resetFrequency("a", "啊", known); }},
      {"restore", true, [](LearningModel& m, std::uint64_t known) { m.restore(LearningEntry::idOf("a", "啊"), known); }},
      {"relearn", true,
       [](LearningModel& m, std::uint64_t known) { EXPECT_TRUE(m.relearnDeleted("a", "啊", "mac", known, false)); }},
  };
  for (const auto& c : cases) {
    for (auto [generation, known] : {std::pair<std::uint64_t, std::uint64_t>{3, 9}, {9, 3}}) {
      LearningEntry held = entry("a", "啊", {{"mac", 2}});
      held.generation = generation;
      held.deleted = c.heldDeleted;
      LearningModel model;
      model.merge(archiveOf({held}, legacy));
      c.operation(model, known);
      EXPECT_EQ(entryOf(model, "a", "啊").generation, 10u) << c.name << " " << generation << "/" << known;
    }
  }
}

TEST(LearningModel, ResetRestoreAndRemove) {
  LearningModel model;
  model.record("a", "啊", "mac");
  model.setPinned("a", "啊", true, "mac");
  model.resetFrequency("a", "啊", 4);
  EXPECT_EQ(entryOf(model, "a", "啊").generation, 5u);
  EXPECT_TRUE(entryOf(model, "a", "啊").counts.empty());
  EXPECT_TRUE(entryOf(model, "a", "啊").pinned);
  expectRefusedUnchanged(model, InputDataError::invalidRecord, [](auto& m) { m.resetFrequency("a", "啊", lastValue); });

  model.record("b", "吧", "mac");
  model.remove(LearningEntry::idOf("b", "吧"));
  const auto& b = entryOf(model, "b", "吧");
  EXPECT_TRUE(b.deleted);
  EXPECT_EQ(b.counts.at("mac"), 1u);
  EXPECT_EQ(b.generation, 0u);
  LearningModel before = model;
  model.remove("unknown\x1Fword");
  model.remove("\xFF\x1F\xC3");
  model.restore("unknown\x1Fword", 0);
  model.restore(LearningEntry::idOf("a", "啊"), 0);  // live: nothing to restore
  EXPECT_TRUE(model == before);

  model.restore(LearningEntry::idOf("b", "吧"), 3);
  EXPECT_FALSE(entryOf(model, "b", "吧").deleted);
  EXPECT_EQ(entryOf(model, "b", "吧").generation, 4u);
  EXPECT_TRUE(entryOf(model, "b", "吧").counts.empty());
}

TEST(LearningModel, RelearnDeletedRevivesOnlyWhenNeeded) {
  LearningModel model;
  model.record("a", "啊", "mac");
  model.resetFrequency("a", "啊", 0);  // generation 1
  model.record("a", "啊", "mac");
  LearningModel before = model;
  EXPECT_FALSE(model.relearnDeleted("a", "啊", "mac", 5, false));
  EXPECT_FALSE(model.relearnDeleted("a", "啊", "mac", 0, true));
  EXPECT_TRUE(model == before);

  EXPECT_TRUE(model.relearnDeleted("a", "啊", "phone", 1, true));
  const auto& a = entryOf(model, "a", "啊");
  EXPECT_EQ(a.generation, 2u);
  EXPECT_EQ(a.counts, (std::map<std::string, std::uint64_t>{{"phone", 1}}));

  model.forget("b", "吧", 0);
  EXPECT_TRUE(model.relearnDeleted("b", "吧", "mac", 0, false));
  EXPECT_FALSE(entryOf(model, "b", "吧").deleted);
  model.forget("c", "从", lastValue - 1);
  expectRefusedUnchanged(model, InputDataError::oversized, [](auto& m) { m.relearnDeleted("c", "从", "mac", 0, false); });
  expectRefusedUnchanged(model, InputDataError::invalidRecord, [](auto& m) { m.relearnDeleted("b", "吧", "", 9, true); });
}

TEST(LearningModel, AbsentWordsEnterInTheStateTheirOperationGives) {
  struct Case {
    const char* name;
    void (*operation)(LearningModel&);
    LearningEntry expected;
  };
  auto state = [](std::uint64_t generation, bool deleted, std::map<std::string, std::uint64_t> counts,
                  bool pinned = false, LogicalVersion pinVersion = {}) {
    LearningEntry e = entry("a", "啊", std::move(counts));
    e.generation = generation;
    e.deleted = deleted;
    e.pinned = pinned;
    e.pinVersion = std::move(pinVersion);
    return e;
  };
  const Case cases[] = {
      {"record", [](LearningModel& m) { m.record("A", "啊", "mac"); }, state(0, false, {{"mac", 1}})},
      {"setDeviceCount", [](LearningModel& m) { m.setDeviceCount("a", "啊", "mac", 7); }, state(0, false, {{"mac", 7}})},
      {"setPinned", [](LearningModel& m) { m.setPinned("a", "啊", true, "mac"); }, state(0, false, {}, true, {1, "mac"})},
      {"resetFrequency", [](LearningModel& m) { m.resetFrequency("a", "啊", 4); }, state(5, false, {})},
      {"forget", [](LearningModel& m) { m.forget("a", "啊", 4, "mac"); }, state(5, true, {})},
      {"relearnDeleted", [](LearningModel& m) { EXPECT_TRUE(m.relearnDeleted("a", "啊", "mac", 4, true)); },
       state(5, false, {{"mac", 1}})},
  };
  for (const auto& c : cases) {
    LearningModel model;
    c.operation(model);
    ASSERT_EQ(model.entries().size(), 1u) << c.name;
    EXPECT_TRUE(entryOf(model, "a", "啊") == c.expected) << c.name;
  }
}

// The word that gives way first among the unpinned entries of `model`.
std::string firstToGiveWay(const LearningModel& model) {
  const LearningModel::Entries& entries = model.entries();
  auto first = entries.end();
  for (auto at = entries.begin(); at != entries.end(); ++at) {
    if (at->second.pinned) continue;
    if (first == entries.end()) {
      first = at;
      continue;
    }
    const auto rank = [](const auto& item) {
      return std::tuple(!item->second.deleted, item->second.deleted ? 0 : item->second.frequency(),
                        item->second.generation);
    };
    if (rank(at) < rank(first) || (rank(at) == rank(first) && at->first > first->first)) first = at;
  }
  return first->first;
}

// A full "legacy-5000" model whose word 20 is used least, word 30 is
// forgotten and word 40 is a pinned tombstone.
LearningModel rankedFullModel() {
  LearningModel model(legacy);
  for (std::int64_t i = 0; i < legacy.termRows(); ++i) {
    model.setDeviceCount(testing::readingOf(i), testing::textOf(i), "mac", i == 20 ? 1 : 3);
  }
  model.forget(testing::readingOf(30), testing::textOf(30), 0);
  model.setPinned(testing::readingOf(40), testing::textOf(40), true, "mac");
  model.remove(LearningEntry::idOf(testing::readingOf(40), testing::textOf(40)));
  return model;
}

bool holds(const LearningModel& model, std::size_t word) {
  return model.find(LearningEntry::idOf(testing::readingOf(word), testing::textOf(word))) != nullptr;
}

TEST(LearningModel, FullModelMakesRoomForWordsTheUserNames) {
  const LearningModel full = rankedFullModel();
  struct Case {
    const char* name;
    void (*operation)(LearningModel&);
  } cases[] = {
      {"pin", [](LearningModel& m) { m.setPinned("new", "新", true, "mac"); }},
      {"forget", [](LearningModel& m) { m.forget("new", "新", 0); }},
      {"reset", [](LearningModel& m) { m.resetFrequency("new", "新", 0); }},
      {"relearn", [](LearningModel& m) { m.relearnDeleted("new", "新", "mac", 0, true); }},
  };
  for (const Case& c : cases) {
    LearningModel model = full;
    c.operation(model);
    EXPECT_EQ(model.entries().size(), 5000u) << c.name;
    EXPECT_NE(model.find(LearningEntry::idOf("new", "新")), nullptr) << c.name;
    // The forgotten word goes first; the pinned tombstone never does.
    EXPECT_FALSE(holds(model, 30)) << c.name;
    EXPECT_TRUE(holds(model, 40)) << c.name;
  }
  LearningModel model = full;
  model.setPinned("new", "新", true, "mac");
  model.setPinned("next", "下", true, "mac");
  EXPECT_FALSE(holds(model, 20));
  model.record(testing::readingOf(7), testing::textOf(7), "mac");
  EXPECT_EQ(entryOf(model, testing::readingOf(7), testing::textOf(7)).counts.at("mac"), 4u);
}

// A use of a new word competes with the held words by the same rank: a word
// used less than every held one stays out, one used more takes the room of
// the first to give way.
TEST(LearningModel, FullModelRanksNewUsesWithTheHeldWords) {
  LearningModel model = fullModel(legacy);
  const LearningModel full = model;
  model.record("new", "新", "mac");
  EXPECT_TRUE(model == full);
  const std::string goes = firstToGiveWay(model);
  model.setDeviceCount("new", "新", "mac", 4);
  EXPECT_EQ(model.entries().size(), 5000u);
  EXPECT_NE(model.find(LearningEntry::idOf("new", "新")), nullptr);
  EXPECT_EQ(model.find(goes), nullptr);
}

TEST(LearningModel, PinsNeverGiveWay) {
  LearningModel pins(legacy);
  for (std::int64_t i = 0; i < legacy.termRows(); ++i) {
    pins.setPinned(testing::readingOf(i), testing::textOf(i), true, "mac");
  }
  expectRefusedUnchanged(pins, InputDataError::oversized, [](auto& m) { m.setPinned("new", "新", true, "mac"); });
  expectRefusedUnchanged(pins, InputDataError::oversized, [](auto& m) { m.relearnDeleted("new", "新", "mac", 0, true); });
  expectRefusedUnchanged(pins, InputDataError::invalidRecord, [](auto& m) { m.forget("new", "新", 0); });
  expectRefusedUnchanged(pins, InputDataError::invalidRecord, [](auto& m) { m.resetFrequency("new", "新", 0); });
  LearningModel used = pins;
  used.record("new", "新", "mac");
  used.merge(archiveOf({entry("newer", "更", {{"phone", 9}})}, legacy));
  EXPECT_TRUE(used == pins);
}

TEST(LearningModel, MergeReconcilesEntryByEntry) {
  LearningModel model;
  model.setDeviceCount("a", "啊", "mac", 5);
  LearningEntry incoming = entry("a", "啊", {{"mac", 2}, {"phone", 4}});
  model.merge(archiveOf({incoming, entry("b", "吧", {{"phone", 1}})}, legacy));
  EXPECT_EQ(entryOf(model, "a", "啊").counts,
            (std::map<std::string, std::uint64_t>{{"mac", 5}, {"phone", 4}}));
  EXPECT_EQ(entryOf(model, "b", "吧").counts.at("phone"), 1u);
}

TEST(LearningModel, MergeRefusalsLeaveTheModelUnchanged) {
  LearningModel model(expanded);
  model.record("a", "啊", "mac");

  expectRefusedUnchanged(model, InputDataError::duplicateEntry, [](auto& m) {
    m.merge(archiveOf({entry("b", "吧"), entry("c", "从"), entry("b", "吧")}, legacy));
  });
  expectRefusedUnchanged(model, InputDataError::invalidRecord,
                         [](auto& m) { m.merge(archiveOf({entry("b", "吧"), entry("c3", "从")}, legacy)); });
  LearningArchive otherSchema({entry("b", "吧")}, std::nullopt, legacy);
  otherSchema.schemaID = "other";
  expectRefusedUnchanged(model, InputDataError::incompatibleSchema,
                         [&](auto& m) { m.merge(otherSchema.encoded()); });
  LearningModel small;
  expectRefusedUnchanged(small, InputDataError::incompatibleSchema,
                         [](auto& m) { m.merge(archiveOf({entry("b", "吧")}, expanded)); });
  model.merge(archiveOf({entry("b", "吧")}, legacy));
  EXPECT_EQ(model.entries().size(), 2u);

  // Refused on its size alone: the bytes are not JSON at all.
  expectRefusedUnchanged(model, InputDataError::oversized, [](auto& m) { m.merge(Bytes(2'097'153, 'x')); });
  expectRefusedUnchanged(model, json::JsonError::malformed, [](auto& m) { m.merge(Bytes(2'097'152, 'x')); });
}

// A text of 1,024 bytes that composes to 3,072 would be keyed by a form no
// checkpoint, journal or engine text accepts: it never enters a model.
TEST(LearningModel, TextsThatOutgrowTheLimitWhenComposedNeverEnter) {
  const std::string grown = testing::textGrowingUnderComposition();
  LearningModel model(expanded);
  model.record("a", "啊", "mac");
  expectRefusedUnchanged(model, InputDataError::invalidRecord,
                         [&](auto& m) { m.merge(archiveOf({entry("b", "吧"), entry("yin", grown)}, legacy)); });
  expectRefusedUnchanged(model, InputDataError::invalidRecord, [&](auto& m) { m.record("yin", grown, "mac"); });
  expectRefusedUnchanged(model, InputDataError::invalidRecord, [&](auto& m) { m.forget("yin", grown, 0); });
  expectRefusedUnchanged(model, InputDataError::invalidRecord,
                         [&](auto& m) { m.setPinned("yin", grown, true, "mac"); });
  model.merge(archiveOf({entry("b", "吧")}, legacy));
  EXPECT_EQ(model.entries().size(), 2u);
  EXPECT_NO_THROW(model.exported());
}

// A merge whose result would not export makes room by the rank until it
// fits the archive's bytes; pins stay. One that fits only by dropping pins
// is taken back whole, after it has merged held words and added new ones.
TEST(LearningModel, MergePastTheArchiveBytesMakesRoom) {
  const std::string longText(1000, 'x');
  LearningModel model;
  std::vector<LearningEntry> incoming;
  for (int i = 0; i < 100; ++i) {
    model.setDeviceCount(testing::readingOf(i), testing::textOf(i), "mac", 5);
    incoming.push_back(entry(testing::readingOf(i), testing::textOf(i), {{"phone", 3}}));
  }
  for (int i = 100; i < 1100; ++i) model.record(testing::readingOf(i), longText + std::to_string(i), "mac");
  for (int i = 1100; i < 2000; ++i) incoming.push_back(entry(testing::readingOf(i), longText + std::to_string(i)));
  // Each side is about 1 MB; together they pass 2 MiB.
  LearningModel merged = model;
  merged.merge(archiveOf(incoming, legacy));
  EXPECT_LE(merged.exported().size(), 2'097'152u);
  EXPECT_GT(merged.exported().size(), 2'090'000u);
  EXPECT_EQ(entryOf(merged, testing::readingOf(7), testing::textOf(7)).counts.at("phone"), 3u);
  // Only unused incoming words went; every used word stayed.
  EXPECT_LT(merged.entries().size(), 2000u);
  for (int i = 100; i < 1100; ++i) {
    EXPECT_NE(merged.find(LearningEntry::idOf(testing::readingOf(i), longText + std::to_string(i))), nullptr) << i;
  }

  LearningModel pinned = model;
  for (int i = 100; i < 1100; ++i) pinned.setPinned(testing::readingOf(i), longText + std::to_string(i), true, "mac");
  for (auto& each : incoming) each.pinned = true, each.pinVersion = {1, "phone"};
  expectRefusedUnchanged(pinned, InputDataError::oversized, [&](auto& m) { m.merge(archiveOf(incoming, legacy)); });
}

TEST(LearningModel, MergePastTheRowLimitMakesRoom) {
  LearningModel model = rankedFullModel();
  model.merge(archiveOf({entry("new", "新", {{"phone", 2}})}, legacy));
  EXPECT_EQ(model.entries().size(), 5000u);
  EXPECT_NE(model.find(LearningEntry::idOf("new", "新")), nullptr);
  EXPECT_FALSE(holds(model, 30));
  model.merge(archiveOf({entry("used", "用", {{"phone", 2}})}, legacy));
  EXPECT_FALSE(holds(model, 20));
  // A new word used less than every held one gives way itself.
  model.merge(archiveOf({entry("rarer", "罕")}, legacy));
  EXPECT_EQ(model.find(LearningEntry::idOf("rarer", "罕")), nullptr);
  // More entries than any model holds is not an archive of this profile.
  std::vector<LearningEntry> many;
  for (int i = 0; i < 5001; ++i) many.push_back(entry(testing::readingOf(i), testing::textOf(i)));
  LearningModel empty;
  expectRefusedUnchanged(empty, InputDataError::oversized, [&](auto& m) { m.merge(archiveOf(many, legacy)); });
}

// Two devices whose full models hold different words end with the same
// words whichever merges first: the union gives way by the same rank.
TEST(LearningModel, FullModelsMergedInEitherOrderAgree) {
  LearningModel mac(expanded);
  LearningModel phone(expanded);
  for (std::int64_t i = 0; i < expanded.termRows(); ++i) {
    mac.setDeviceCount(testing::readingOf(i), testing::textOf(i), "mac", 1 + i % 5);
    phone.setDeviceCount(testing::readingOf(i + 4000), testing::textOf(i + 4000), "phone", 1 + i % 3);
  }
  for (std::int64_t i = 0; i < 14000; i += 500) {
    (i < 10000 ? mac : phone).setPinned(testing::readingOf(i), testing::textOf(i), true, i < 10000 ? "mac" : "phone");
  }
  phone.forget(testing::readingOf(9000), testing::textOf(9000), 0);
  LearningModel first = mac;
  first.merge(phone.exported());
  LearningModel second = phone;
  second.merge(mac.exported());
  EXPECT_EQ(first.entries().size(), 10000u);
  EXPECT_TRUE(first.entries() == second.entries());
  EXPECT_EQ(first.exported(), second.exported());
  for (std::int64_t i = 0; i < 14000; i += 500) EXPECT_TRUE(holds(first, static_cast<std::size_t>(i))) << i;
  // Merging again changes nothing.
  LearningModel again = first;
  again.merge(second.exported());
  EXPECT_TRUE(again.entries() == first.entries());
}

TEST(LearningModel, MergeCarriesPersonalLexiconRecords) {
  const std::string device = testing::uuidOf(0xA).text();
  PersonalLexiconSync records;
  records.change(testing::wordEntry(1, "ni", "你"), false, testing::uuidOf(0xA));
  LearningModel model;
  model.merge(LearningArchive({}, records, legacy).encoded());
  EXPECT_EQ(model.personalLexicon(), records);
  model.merge(archiveOf({entry("a", "啊")}, legacy));  // without records: kept
  EXPECT_EQ(model.personalLexicon(), records);

  PersonalLexiconSync conflicting = records;
  conflicting.records.begin()->second.entry.text = "妳";  // same revision, other content
  expectRefusedUnchanged(model, InputDataError::invalidRecord,
                         [&](auto& m) { m.merge(LearningArchive({entry("b", "吧")}, conflicting, legacy).encoded()); });
  expectRefusedUnchanged(model, InputDataError::invalidRecord, [&](auto& m) { m.mergePersonalLexicon(conflicting); });

  PersonalLexiconSync later = records;
  later.change(testing::wordEntry(1, "ni", "妮"), false, testing::uuidOf(0xB));
  model.mergePersonalLexicon(later);
  EXPECT_EQ(model.personalLexicon(), later);
}

PersonalLexiconSync recordsOf(const std::string& text, std::uint64_t sequence) {
  const std::string device = testing::uuidOf(0xA).text();
  PersonalLexiconSync set;
  set.records.emplace(testing::uuidOf(1).text(),
                      PersonalLexiconSync::Record{testing::wordEntry(1, "ni", text), false, {sequence, device}, {1, device}});
  return set;
}

TEST(LearningModel, CarriesPersonalLexiconRecords) {
  LearningModel model;
  model.mergePersonalLexicon(recordsOf("你", 1));
  EXPECT_EQ(model.personalLexicon(), recordsOf("你", 1));
  const auto device = testing::uuidOf(0xA).text();
  const auto id = testing::uuidOf(1).text();
  EXPECT_EQ(textOf(model.exported()),
            R"({"entries":[],"personalLexicon":{"records":{")" + id + R"(":{"created":{"device":")" + device +
                R"(","sequence":1},"deleted":false,"entry":{"id":")" + id +
                R"(","kind":"word","text":"你","trigger":"ni"},"revision":{"device":")" + device +
                R"(","sequence":1}}},"version":1},"schemaID":"quillix_pinyin","version":1})");
  EXPECT_TRUE(LearningModel::fromStored(json::write(model.stored())) == model);

  // An archive brings its records into a model that had none, and a later
  // archive without records leaves them as they are.
  LearningModel other;
  other.merge(model.exported());
  EXPECT_EQ(other.personalLexicon(), recordsOf("你", 1));
  other.merge(LearningModel().exported());
  EXPECT_EQ(other.personalLexicon(), recordsOf("你", 1));
  LearningArchive newer({}, recordsOf("妳", 2), legacy);
  other.merge(newer.encoded());
  EXPECT_EQ(other.personalLexicon(), recordsOf("妳", 2));
}

TEST(LearningModel, PersonalLexiconRefusalsLeaveTheModelUnchanged) {
  LearningModel model;
  model.mergePersonalLexicon(recordsOf("你", 1));
  PersonalLexiconSync wrongVersion = recordsOf("他", 3);
  wrongVersion.version = 2;
  expectRefusedUnchanged(model, InputDataError::oversized, [&](auto& m) { m.mergePersonalLexicon(wrongVersion); });
  // One revision with another content is corrupt, whichever way it arrives.
  expectRefusedUnchanged(model, InputDataError::invalidRecord, [](auto& m) { m.mergePersonalLexicon(recordsOf("妳", 1)); });
  LearningArchive conflicting({entry("b", "吧")}, recordsOf("妳", 1), legacy);
  expectRefusedUnchanged(model, InputDataError::invalidRecord, [&](auto& m) { m.merge(conflicting.encoded()); });
}

TEST(LearningModel, UpgradeCapacityOnlyGrows) {
  LearningModel model;
  model.record("a", "啊", "mac");
  model.upgradeCapacity(legacy);
  model.upgradeCapacity(expanded);
  EXPECT_EQ(model.capacityProfile(), expanded);
  EXPECT_NE(textOf(model.exported()).find("\"capacity_profile\""), std::string::npos);
  expectRefusedUnchanged(model, InputDataError::incompatibleSchema, [](auto& m) { m.upgradeCapacity(legacy); });
}

}  // namespace
}  // namespace quillix
