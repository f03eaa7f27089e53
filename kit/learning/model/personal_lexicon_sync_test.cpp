#include "kit/learning/model/personal_lexicon_sync.h"

#include <gtest/gtest.h>

#include "kit/learning/archive/record_json.h"
#include "kit/learning/input_data_error.h"
#include "kit/lexicon/personal/personal_lexicon.h"
#include "testing/expect_failure.h"
#include "testing/personal_lexicon_fixtures.h"

namespace quillix {
namespace {

using Record = PersonalLexiconSync::Record;
using testing::uuidOf;
using testing::wordEntry;

const std::string deviceA = uuidOf(0xA).text();
const std::string deviceB = uuidOf(0xB).text();

Record record(unsigned id, std::string text, LogicalVersion revision, LogicalVersion created, bool deleted = false) {
  return {wordEntry(id, "ni", std::move(text)), deleted, std::move(revision), std::move(created)};
}

PersonalLexiconSync setOf(std::vector<Record> records) {
  PersonalLexiconSync set;
  for (auto& r : records) set.records.emplace(r.entry.id.text(), std::move(r));
  return set;
}

TEST(PersonalLexiconSync, ValidationRules) {
  EXPECT_NO_THROW(setOf({record(1, "你", {3, deviceA}, {3, deviceA})}).validate());
  EXPECT_FAILURE(setOf({record(1, "你", {3, deviceA}, {4, deviceA})}).validate(), InputDataError::invalidRecord);
  EXPECT_FAILURE(setOf({record(1, "你", {3, deviceA}, {0, deviceA})}).validate(), InputDataError::invalidRecord);
  EXPECT_FAILURE(setOf({record(1, "你", {0, deviceA}, {0, deviceA})}).validate(), InputDataError::invalidRecord);
  EXPECT_FAILURE(setOf({record(1, "你", {3, "mac"}, {1, deviceA})}).validate(), InputDataError::invalidRecord);
  EXPECT_FAILURE(setOf({record(1, "你", {3, deviceA}, {1, "mac"})}).validate(), InputDataError::invalidRecord);
  EXPECT_NO_THROW(setOf({record(1, "你", {3, "00000000-0000-4000-8000-00000000000a"}, {1, deviceA})}).validate());
  EXPECT_FAILURE(setOf({record(1, "", {3, deviceA}, {1, deviceA})}).validate(), InputDataError::invalidRecord);

  PersonalLexiconSync lowerKey;
  lowerKey.records.emplace("00000000-0000-4000-8000-00000000000a", record(0xA, "你", {1, deviceA}, {1, deviceA}));
  EXPECT_FAILURE(lowerKey.validate(), InputDataError::invalidRecord);

  // A wrong version is reported as oversized.
  auto three = setOf({record(1, "一", {1, deviceA}, {1, deviceA}), record(2, "二", {1, deviceA}, {1, deviceA}),
                      record(3, "三", {1, deviceA}, {1, deviceA})});
  three.version = 2;
  EXPECT_FAILURE(three.validate(), InputDataError::oversized);

  PersonalLexiconSync many;
  for (unsigned i = 0; i < 4001; ++i) many.records.emplace(std::to_string(i), Record{});
  EXPECT_FAILURE(many.validate(), InputDataError::oversized);
}

TEST(PersonalLexiconSync, OversizedJsonIsRefused) {
  PersonalLexiconSync set;
  for (unsigned i = 0; i < 300; ++i) {
    PersonalLexiconEntry entry = testing::phraseEntry(i, "qm", std::string(2000, 'x') + std::to_string(i));
    set.records.emplace(entry.id.text(), Record{entry, false, {1, deviceA}, {1, deviceA}});
  }
  EXPECT_FAILURE(set.validate(), InputDataError::oversized);
}

TEST(PersonalLexiconSync, MergeTakesTheLaterRevision) {
  struct Case {
    const char* name;
    Record local;
    Record incoming;
    bool incomingWins;
  };
  const Case cases[] = {
      {"greater sequence", record(1, "旧", {3, deviceB}, {1, deviceA}), record(1, "新", {4, deviceA}, {1, deviceA}), true},
      {"smaller sequence", record(1, "旧", {5, deviceA}, {1, deviceA}), record(1, "新", {4, deviceB}, {1, deviceA}), false},
      {"greater device", record(1, "旧", {7, deviceA}, {1, deviceA}), record(1, "新", {7, deviceB}, {1, deviceA}), true},
      {"smaller device", record(1, "旧", {7, deviceB}, {1, deviceA}), record(1, "新", {7, deviceA}, {1, deviceA}), false},
      {"tombstone on a tie", record(1, "旧", {7, deviceB}, {1, deviceA}),
       record(1, "新", {7, deviceA}, {1, deviceA}, true), true},
      {"live against a tombstone", record(1, "旧", {7, deviceA}, {1, deviceA}, true),
       record(1, "新", {7, deviceB}, {1, deviceA}), false},
  };
  for (const auto& c : cases) {
    auto set = setOf({c.local});
    set.merge(setOf({c.incoming}));
    EXPECT_EQ(set.records.begin()->second, c.incomingWins ? c.incoming : c.local) << c.name;
    auto swapped = setOf({c.incoming});
    swapped.merge(setOf({c.local}));
    EXPECT_EQ(swapped, set) << c.name;
  }
}

TEST(PersonalLexiconSync, OneRevisionWithTwoContentsIsCorrupt) {
  auto local = setOf({record(1, "你", {7, deviceA}, {1, deviceA})});
  const auto before = local;
  EXPECT_FAILURE(local.merge(setOf({record(1, "妳", {7, deviceA}, {1, deviceA})})), InputDataError::invalidRecord);
  EXPECT_EQ(local, before);
  local.merge(before);
  local.merge(local);
  EXPECT_EQ(local, before);
}

TEST(PersonalLexiconSync, MaterialisesLiveEntriesInCreationOrder) {
  auto set = setOf({
      record(1, "你", {5, deviceA}, {5, deviceA}),
      record(2, "你", {4, deviceB}, {3, deviceB}),   // same content, created earlier: kept
      record(3, "他", {6, deviceA}, {2, deviceA}),
      record(4, "她", {6, deviceA}, {1, deviceA}, true),
      record(5, "它", {7, deviceA}, {3, deviceA}),   // same created sequence: device decides
  });
  auto lexicon = set.materialized();
  ASSERT_EQ(lexicon.entries.size(), 3u);
  EXPECT_EQ(lexicon.entries[0].text, "他");
  EXPECT_EQ(lexicon.entries[1].text, "它");
  EXPECT_EQ(lexicon.entries[2].text, "你");
  EXPECT_EQ(lexicon.entries[2].id, uuidOf(2));
  EXPECT_FALSE(lexicon.synchronization);

  EXPECT_TRUE(setOf({record(1, "你", {5, deviceA}, {5, deviceA}, true)}).materialized().entries.empty());
}

TEST(PersonalLexiconSync, ContentsCompareInComposedForm) {
  const std::string composed = "\xC3\xA9";     // é
  const std::string decomposed = "e\xCC\x81";  // e + combining acute
  auto set = setOf({record(1, composed, {3, deviceA}, {3, deviceA}), record(2, decomposed, {5, deviceA}, {5, deviceA})});
  auto lexicon = set.materialized();
  ASSERT_EQ(lexicon.entries.size(), 1u);
  EXPECT_EQ(lexicon.entries[0].id, uuidOf(1));

  // Editing the earlier one retires the equivalent duplicate as well.
  set.change(wordEntry(1, "ni", "你"), false, uuidOf(0xA));
  EXPECT_TRUE(set.records.at(uuidOf(2).text()).deleted);
  EXPECT_EQ(set.records.at(uuidOf(2).text()).revision, (LogicalVersion{6, deviceA}));
}

TEST(PersonalLexiconSync, MaterialisingPastTheEntryLimit) {
  std::vector<Record> records;
  for (unsigned i = 1; i <= 1001; ++i) records.push_back(record(i, "你" + std::to_string(i), {i, deviceA}, {i, deviceA}));
  EXPECT_FAILURE(setOf(records).materialized(), InputDataError::incompatibleSchema);
  // Stored triggers that differ only before normalising name one entry twice:
  // the second insertion fails before the thousand-and-first.
  records[1].entry.trigger = "NI";
  records[1].entry.text = records[0].entry.text;
  EXPECT_FAILURE(setOf(records).materialized(), InputDataError::invalidRecord);
}

TEST(PersonalLexiconSync, ChangeStampsTheNextRevision) {
  PersonalLexiconSync set;
  set.change(wordEntry(1, "ni", "你"), false, uuidOf(0xA));
  const auto& first = set.records.at(uuidOf(1).text());
  EXPECT_EQ(first.revision, (LogicalVersion{1, deviceA}));
  EXPECT_EQ(first.created, (LogicalVersion{1, deviceA}));

  set.change(wordEntry(1, "ni", "你"), true, uuidOf(0xB));
  const auto& deleted = set.records.at(uuidOf(1).text());
  EXPECT_TRUE(deleted.deleted);
  EXPECT_EQ(deleted.entry.text, "你");
  EXPECT_EQ(deleted.revision, (LogicalVersion{2, deviceB}));
  EXPECT_EQ(deleted.created, (LogicalVersion{1, deviceA}));
}

TEST(PersonalLexiconSync, EditingRetiresLiveDuplicatesOfTheOldContent) {
  auto set = setOf({record(1, "你", {2, deviceA}, {1, deviceA}), record(2, "你", {3, deviceB}, {2, deviceB}),
                    record(3, "他", {3, deviceB}, {3, deviceB})});
  set.change(wordEntry(1, "ni", "妮"), false, uuidOf(0xA));
  const auto& duplicate = set.records.at(uuidOf(2).text());
  EXPECT_TRUE(duplicate.deleted);
  EXPECT_EQ(duplicate.revision, (LogicalVersion{4, deviceA}));
  EXPECT_EQ(set.records.at(uuidOf(1).text()).revision, (LogicalVersion{4, deviceA}));
  EXPECT_FALSE(set.records.at(uuidOf(3).text()).deleted);
}

TEST(PersonalLexiconSync, ChangeRefusalsLeaveTheSetUnchanged) {
  auto set = setOf({record(1, "你", {UINT64_MAX, deviceA}, {1, deviceA})});
  auto before = set;
  EXPECT_FAILURE(set.change(wordEntry(2, "ta", "他"), false, uuidOf(0xA)), InputDataError::oversized);
  set = setOf({record(1, "你", {1, deviceA}, {1, deviceA})});
  before = set;
  EXPECT_FAILURE(set.change(wordEntry(2, "TA", "他\t"), false, uuidOf(0xA)), InputDataError::invalidRecord);
  EXPECT_EQ(set, before);
}

TEST(PersonalLexiconSync, SeedRecordsOnlyEntriesWithoutRecords) {
  PersonalLexicon lexicon;
  lexicon.upsert(wordEntry(1, "ni", "你"));
  lexicon.upsert(wordEntry(2, "ta", "他"));
  auto set = setOf({record(1, "妳", {4, deviceB}, {4, deviceB})});
  set.seed(lexicon, uuidOf(0xA));
  EXPECT_EQ(set.records.at(uuidOf(1).text()).entry.text, "妳");
  EXPECT_EQ(set.records.at(uuidOf(2).text()).revision, (LogicalVersion{5, deviceA}));
  const auto seeded = set;
  set.seed(lexicon, uuidOf(0xA));
  EXPECT_EQ(set, seeded);
}

TEST(PersonalLexiconSync, SelectingRecordsKeepsTheGivenKeys) {
  auto set = setOf({record(1, "你", {1, deviceA}, {1, deviceA}), record(2, "他", {1, deviceA}, {1, deviceA})});
  auto selection = set.selectingRecords({uuidOf(2).text(), "unknown"});
  ASSERT_EQ(selection.records.size(), 1u);
  EXPECT_TRUE(selection.records.contains(uuidOf(2).text()));
}

TEST(PersonalLexicon, SynchronizationMustMaterialiseToTheEntries) {
  PersonalLexiconSync set;
  set.change(wordEntry(1, "ni", "你"), false, uuidOf(0xA));
  PersonalLexicon lexicon = set.materialized();
  lexicon.synchronization = set;
  EXPECT_NO_THROW(lexicon.validate());
  lexicon.entries[0].text = "妳";
  EXPECT_FAILURE(lexicon.validate(), InputDataError::invalidRecord);
}

TEST(PersonalLexiconSync, JsonOfExactlyTheByteLimitPasses) {
  PersonalLexiconSync set;
  auto add = [&](unsigned id) {
    PersonalLexiconEntry entry = testing::phraseEntry(id, "qm", std::string(800, 'x'));
    set.records.emplace(entry.id.text(), Record{entry, false, {1, deviceA}, {1, deviceA}});
  };
  auto size = [&] { return json::write(toJson(set)).size(); };
  add(1);
  const std::size_t one = size();
  add(2);
  const std::size_t each = size() - one;
  for (unsigned id = 3; id <= (PersonalLexiconSync::maximumBytes - one) / each + 1; ++id) add(id);
  auto& last = set.records.rbegin()->second.entry.text;
  last.append(PersonalLexiconSync::maximumBytes - size(), 'y');
  ASSERT_EQ(size(), PersonalLexiconSync::maximumBytes);
  EXPECT_NO_THROW(set.validate());
  last.push_back('y');
  EXPECT_FAILURE(set.validate(), InputDataError::oversized);
}

TEST(PersonalLexiconSync, FailedMergesLeaveTheSetUnchanged) {
  auto set = setOf({record(1, "你", {2, deviceA}, {1, deviceA})});
  const auto before = set;
  EXPECT_FAILURE(set.merge(setOf({record(2, "他", {1, deviceA}, {2, deviceA})})), InputDataError::invalidRecord);
  EXPECT_EQ(set, before);
  // Valid on its own, but together with the local record past the entry limit.
  std::vector<Record> many;
  for (unsigned i = 2; i <= 1001; ++i) many.push_back(record(i, "你" + std::to_string(i), {i, deviceB}, {i, deviceB}));
  EXPECT_FAILURE(set.merge(setOf(many)), InputDataError::incompatibleSchema);
  EXPECT_EQ(set, before);
}

TEST(PersonalLexiconSync, CreationOrderBreaksTiesByDeviceThenKey) {
  auto set = setOf({record(3, "三", {1, deviceB}, {1, deviceB}), record(2, "二", {1, deviceA}, {1, deviceA}),
                    record(1, "一", {1, deviceB}, {1, deviceB})});
  auto lexicon = set.materialized();
  ASSERT_EQ(lexicon.entries.size(), 3u);
  EXPECT_EQ(lexicon.entries[0].text, "二");
  EXPECT_EQ(lexicon.entries[1].text, "一");
  EXPECT_EQ(lexicon.entries[2].text, "三");
}

TEST(PersonalLexiconSync, ChangeAtTheLastSequenceAndItsRefusal) {
  auto set = setOf({record(1, "你", {UINT64_MAX - 1, deviceA}, {1, deviceA})});
  set.change(wordEntry(2, "ta", "他"), false, uuidOf(0xB));
  EXPECT_EQ(set.records.at(uuidOf(2).text()).revision, (LogicalVersion{UINT64_MAX, deviceB}));
  const auto before = set;
  EXPECT_FAILURE(set.change(wordEntry(3, "wo", "我"), false, uuidOf(0xB)), InputDataError::oversized);
  EXPECT_EQ(set, before);
}

TEST(PersonalLexiconSync, DeletingRetiresLiveDuplicatesButNotTombstones) {
  auto set = setOf({record(1, "你", {2, deviceA}, {1, deviceA}), record(2, "你", {3, deviceB}, {2, deviceB}),
                    record(3, "你", {3, deviceB}, {3, deviceB}, true)});
  set.change(wordEntry(1, "ni", "你"), true, uuidOf(0xA));
  EXPECT_EQ(set.records.at(uuidOf(2).text()), record(2, "你", {4, deviceA}, {2, deviceB}, true));
  EXPECT_EQ(set.records.at(uuidOf(3).text()), record(3, "你", {3, deviceB}, {3, deviceB}, true));
  EXPECT_EQ(set.records.at(uuidOf(1).text()), record(1, "你", {4, deviceA}, {1, deviceA}, true));
}

TEST(PersonalLexiconSync, SeedKeepsRecordsMadeBeforeAFailure) {
  PersonalLexicon lexicon;
  lexicon.upsert(wordEntry(1, "ni", "你"));
  lexicon.upsert(wordEntry(2, "ta", "他"));
  PersonalLexiconSync set;
  PersonalLexicon invalid = lexicon;
  invalid.entries[1].trigger = "TA";
  EXPECT_FAILURE(set.seed(invalid, uuidOf(0xA)), InputDataError::invalidRecord);
  EXPECT_TRUE(set.records.empty());
  // A stored trigger that normalises to the second entry's makes it a duplicate.
  set = setOf({Record{wordEntry(9, "TA", "他"), false, {1, deviceB}, {1, deviceB}}});
  EXPECT_FAILURE(set.seed(lexicon, uuidOf(0xA)), InputDataError::invalidRecord);
  EXPECT_EQ(set.records.size(), 2u);
  EXPECT_EQ(set.records.at(uuidOf(1).text()).revision, (LogicalVersion{2, deviceA}));
  EXPECT_FALSE(set.records.contains(uuidOf(2).text()));
}

TEST(PersonalLexiconSync, SelectingRecordsValidatesTheSet) {
  auto set = setOf({record(1, "你", {1, deviceA}, {2, deviceA}), record(2, "他", {1, deviceA}, {1, deviceA})});
  EXPECT_FAILURE(set.selectingRecords({uuidOf(2).text()}), InputDataError::invalidRecord);
}

}  // namespace
}  // namespace quillix
