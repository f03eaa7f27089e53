#include "kit/learning/checkpoint/learning_import_journal.h"

#include <gtest/gtest.h>

#include "kit/learning/archive/learning_archive.h"
#include "kit/learning/checkpoint/rime_learning_format.h"
#include "kit/learning/input_data_error.h"
#include "testing/expect_failure.h"
#include "testing/learning_fixtures.h"

namespace quillix {
namespace {

using JournalError = LearningImportJournal::JournalError;

const auto& legacy = LearningCapacityProfiles::legacy5000();
const auto& expanded = LearningCapacityProfiles::expanded10000();
const encoding::Uuid transaction = encoding::Uuid::parse("6F9619FF-8B86-D011-B42D-00CF4FC964FF");
const encoding::Uuid otherTransaction = encoding::Uuid::parse("00000000-0000-4000-8000-000000000001");
const std::string haoId = LearningEntry::idOf("hao", "好");
const std::string tianId = LearningEntry::idOf("tian", "天");

Bytes remoteArchive(const std::string& reading = "tian", const std::string& text = "天") {
  LearningEntry entry;
  entry.reading = reading;
  entry.text = text;
  entry.counts = {{"phone", 4}};
  return LearningArchive({entry}, std::nullopt, legacy).encoded();
}

Bytes emptyArchive() { return LearningArchive({}, std::nullopt, legacy).encoded(); }

LearningImportJournal prepared() {
  LearningImportJournal journal{RimeLearningCheckpoint()};
  journal.prepare(bytesOf("好\thao\t2\n"), remoteArchive(), "mac", transaction);
  return journal;
}

TEST(LearningImportJournal, VersionFollowsTheProfile) {
  EXPECT_EQ(json::parse(LearningImportJournal(RimeLearningCheckpoint()).persistedData()).at("version"), 1);
  EXPECT_EQ(json::parse(LearningImportJournal(RimeLearningCheckpoint(expanded)).persistedData()).at("version"), 2);
}

TEST(LearningImportJournal, PrepareCreditsGrowthThenMergesTheRemoteArchive) {
  LearningImportJournal journal{RimeLearningCheckpoint()};
  const auto committed = journal.checkpoint();
  const auto intent = journal.prepare(bytesOf("好\thao\t2\n"), remoteArchive(), "mac", transaction);
  EXPECT_TRUE(journal.checkpoint() == committed);
  ASSERT_TRUE(journal.pending());
  EXPECT_EQ(journal.pending()->id, transaction);
  EXPECT_TRUE(journal.pending()->target == intent.target);
  EXPECT_EQ(intent.target.model().find(haoId)->counts.at("mac"), 2u);
  EXPECT_EQ(intent.target.model().find(tianId)->counts.at("phone"), 4u);
  EXPECT_EQ(textOf(intent.nativeImportTSV()), std::string(RimeLearningFormat::importHeader) + "\n好\thao\t2\n天\ttian\t4\n");
}

TEST(LearningImportJournal, OnlyOnePendingImport) {
  LearningImportJournal journal = prepared();
  const auto before = journal;
  EXPECT_FAILURE(journal.prepare(bytesOf(""), emptyArchive(), "mac", otherTransaction), JournalError::importPending);
  EXPECT_FAILURE(journal.observeExport(bytesOf(""), "mac"), JournalError::importPending);
  EXPECT_FAILURE(journal.upgradeCapacity(expanded), JournalError::importPending);
  EXPECT_FAILURE(journal.outboundArchive(), JournalError::importPending);
  EXPECT_TRUE(journal == before);
}

TEST(LearningImportJournal, CommitNeedsThePendingTransaction) {
  LearningImportJournal idle{RimeLearningCheckpoint()};
  EXPECT_FAILURE(idle.commit(transaction, bytesOf("")), JournalError::noPendingImport);
  LearningImportJournal journal = prepared();
  const auto before = journal;
  EXPECT_FAILURE(journal.commit(otherTransaction, bytesOf("")), JournalError::staleTransaction);
  EXPECT_TRUE(journal == before);
  // A refused export keeps the import pending, so that it can be committed later.
  EXPECT_FAILURE(journal.commit(transaction, bytesOf("好\thao\t2\r\n")), InputDataError::invalidRecord);
  EXPECT_FAILURE(journal.commitThenUpgradeCapacity(transaction, bytesOf("好\thao\t2\r\n"), expanded),
                 InputDataError::invalidRecord);
  EXPECT_TRUE(journal == before);
}

TEST(LearningImportJournal, CommitRebasesOnTheEnginesActualExport) {
  LearningImportJournal journal = prepared();
  const auto target = journal.pending()->target;
  journal.commit(transaction, bytesOf("好\thao\t2\n天\ttian\t3\n"));
  EXPECT_FALSE(journal.pending());
  EXPECT_EQ(journal.checkpoint().model(), target.model());
  EXPECT_EQ(journal.checkpoint().observedCounts(), (RimeLearningCheckpoint::Counts{{haoId, 2}, {tianId, 3}}));
  EXPECT_EQ(journal.checkpoint().appliedGenerations(), (RimeLearningCheckpoint::Counts{{haoId, 0}, {tianId, 0}}));
  EXPECT_NO_THROW(journal.outboundArchive());

  LearningImportJournal byCounts = prepared();
  byCounts.commit(transaction, RimeLearningCheckpoint::Counts{{haoId, 2}, {tianId, 0}});
  EXPECT_EQ(byCounts.checkpoint().observedCounts(), (RimeLearningCheckpoint::Counts{{haoId, 2}}));
}

TEST(LearningImportJournal, APreparedImportSurvivesAReload) {
  const auto stored = prepared().persistedData();
  auto keys = json::parse(stored);
  EXPECT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys.at("pending").size(), 2u);
  EXPECT_EQ(keys.at("pending").at("id"), "6F9619FF-8B86-D011-B42D-00CF4FC964FF");

  auto journal = LearningImportJournal::restore(stored);
  ASSERT_TRUE(journal.pending());
  EXPECT_EQ(journal.pending()->id, transaction);
  EXPECT_EQ(textOf(journal.pending()->nativeImportTSV()), textOf(prepared().pending()->nativeImportTSV()));
  journal.commit(transaction, bytesOf("好\thao\t2\n天\ttian\t4\n"));
  EXPECT_EQ(journal.checkpoint().model().find(tianId)->counts.at("phone"), 4u);

  const auto idle = json::parse(journal.persistedData());
  EXPECT_EQ(idle.size(), 2u);
  EXPECT_TRUE(idle.contains("checkpoint") && idle.contains("version"));
}

TEST(LearningImportJournal, StoredFormIsExact) {
  const std::string checkpoint = R"({"model":{"entries":{},"learningEnabled":true},"observedCounts":{}})";
  LearningImportJournal journal{RimeLearningCheckpoint()};
  EXPECT_EQ(textOf(journal.persistedData()), R"({"checkpoint":)" + checkpoint + R"(,"version":1})");
  journal.prepare(bytesOf(""), emptyArchive(), "mac", encoding::Uuid::parse("6f9619ff-8b86-d011-b42d-00cf4fc964ff"));
  const std::string stored = R"({"checkpoint":)" + checkpoint +
                             R"(,"pending":{"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","target":)" + checkpoint +
                             R"(},"version":1})";
  EXPECT_EQ(textOf(journal.persistedData()), stored);
  EXPECT_TRUE(LearningImportJournal::restore(bytesOf(stored)) == journal);
}

// The engine keeps learning once the model is full: 10,000 words and then
// one more still prepare and commit, the least used word giving way, and
// the next cycle too.
TEST(LearningImportJournal, FullLearningKeepsCheckpointing) {
  std::string words;
  for (int i = 0; i < 10000; ++i) words += testing::textOf(i) + "\t" + testing::readingOf(i) + "\t2\n";
  const Bytes full = bytesOf(words);
  const Bytes grown = bytesOf(words + "新\txin\t5\n");
  LearningImportJournal journal{RimeLearningCheckpoint(expanded)};
  journal.observeExport(grown, "mac");
  EXPECT_EQ(journal.checkpoint().model().entries().size(), 10000u);
  journal.prepare(full, LearningArchive({}, std::nullopt, expanded).encoded(), "mac", transaction);
  journal.commit(transaction, grown);
  for (const Bytes& engine : {grown, grown}) {
    journal.prepare(engine, LearningArchive({}, std::nullopt, expanded).encoded(), "mac", transaction);
    journal.commit(transaction, engine);
    const RimeLearningCheckpoint& checkpoint = journal.checkpoint();
    EXPECT_EQ(checkpoint.model().entries().size(), 10000u);
    EXPECT_LE(checkpoint.observedCounts().size(), 10000u);
    ASSERT_NE(checkpoint.model().find(LearningEntry::idOf("xin", "新")), nullptr);
    EXPECT_EQ(checkpoint.model().find(LearningEntry::idOf("xin", "新"))->counts.at("mac"), 5u);
    EXPECT_NO_THROW(LearningImportJournal::restore(journal.persistedData()));
  }
}

TEST(LearningImportJournal, RefusedPreparationsLeaveTheJournalIdle) {
  LearningImportJournal journal{RimeLearningCheckpoint()};
  EXPECT_FAILURE(journal.prepare(bytesOf(""), Bytes(2'097'153, '{'), "mac", transaction), InputDataError::oversized);
  EXPECT_FALSE(journal.pending());

  LearningImportJournal small{RimeLearningCheckpoint()};
  for (const auto& device : {std::string(), std::string(129, 'd')}) {
    EXPECT_FAILURE(small.prepare(bytesOf("not\tan export"), emptyArchive(), device, transaction),
                   InputDataError::invalidRecord);
    EXPECT_FAILURE(small.observeExport(bytesOf("not\tan export"), device), InputDataError::invalidRecord);
  }
  for (const auto& device : {std::string(1, 'd'), std::string(128, 'd')}) {
    LearningImportJournal fits{RimeLearningCheckpoint()};
    fits.observeExport(bytesOf("好\thao\t1\n"), device);
    EXPECT_EQ(fits.checkpoint().model().find(haoId)->counts.at(device), 1u);
  }
  EXPECT_FAILURE(small.prepare(bytesOf(""), LearningArchive({}, std::nullopt, expanded).encoded(), "mac", transaction),
                 InputDataError::incompatibleSchema);
  EXPECT_FALSE(small.pending());
}

TEST(LearningImportJournal, AWordThatOutgrowsTheLimitWhenComposedIsRefusedAtTheDoor) {
  const std::string grown = testing::textGrowingUnderComposition();
  LearningImportJournal journal = prepared();
  journal.commit(transaction, bytesOf("好\thao\t2\n天\ttian\t4\n"));
  const Bytes stored = journal.persistedData();

  EXPECT_FAILURE(journal.prepare(bytesOf("好\thao\t3\n"), remoteArchive("yin", grown), "mac", otherTransaction),
                 InputDataError::invalidRecord);
  EXPECT_FAILURE(journal.observeExport(bytesOf(grown + "\tyin\t1\n"), "mac"), InputDataError::invalidRecord);
  EXPECT_FALSE(journal.pending());
  EXPECT_EQ(journal.persistedData(), stored);

  // Everything else still flows: the next import prepares and commits.
  journal.prepare(bytesOf("好\thao\t3\n"), remoteArchive("di", "地"), "mac", otherTransaction);
  journal.commit(otherTransaction, bytesOf("好\thao\t3\n天\ttian\t4\n地\tdi\t4\n"));
  EXPECT_EQ(journal.checkpoint().model().entries().size(), 3u);
}

TEST(LearningImportJournal, CommitThenUpgradeCapacity) {
  LearningImportJournal journal = prepared();
  journal.commitThenUpgradeCapacity(transaction, bytesOf("好\thao\t2\n"), expanded);
  EXPECT_FALSE(journal.pending());
  EXPECT_EQ(journal.checkpoint().capacityProfile(), expanded);
  EXPECT_EQ(json::parse(journal.persistedData()).at("version"), 2);

  LearningImportJournal wide{RimeLearningCheckpoint(expanded)};
  wide.prepare(bytesOf(""), emptyArchive(), "mac", transaction);
  const auto before = wide;
  EXPECT_FAILURE(wide.commitThenUpgradeCapacity(transaction, bytesOf(""), legacy), InputDataError::incompatibleSchema);
  EXPECT_TRUE(wide == before);

  LearningImportJournal idle{RimeLearningCheckpoint()};
  idle.upgradeCapacity(expanded);
  EXPECT_EQ(json::parse(idle.persistedData()).at("version"), 2);
}

TEST(LearningImportJournal, RestoreRefusesInconsistentJournals) {
  auto stored = json::parse(prepared().persistedData());
  auto restore = [](const json::Value& value) { return LearningImportJournal::restore(viewOf(json::write(value))); };

  auto wrongVersion = stored;
  wrongVersion["version"] = 2;
  EXPECT_FAILURE(restore(wrongVersion), JournalError::incompatibleVersion);
  wrongVersion["version"] = 3;
  EXPECT_FAILURE(restore(wrongVersion), JournalError::incompatibleVersion);

  auto otherProfile = stored;
  otherProfile["pending"]["target"] = json::parse(RimeLearningCheckpoint(expanded).persistedData());
  EXPECT_FAILURE(restore(otherProfile), JournalError::incompatibleVersion);
}

TEST(LearningImportJournal, RestoreChecksTheSizeBeforeDecoding) {
  std::string padded = textOf(prepared().persistedData());
  padded.resize(8'388'608, ' ');
  EXPECT_NO_THROW(LearningImportJournal::restore(viewOf(padded)));
  EXPECT_FAILURE(LearningImportJournal::restore(viewOf(padded + " ")), InputDataError::oversized);
  EXPECT_FAILURE(LearningImportJournal::restore(Bytes(8'388'609, '{')), InputDataError::oversized);
}

}  // namespace
}  // namespace quillix
