#include "app/coordination/refresh/learning_refresh_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/coordination/recency/apple_recency_bridge.h"
#include "app/coordination/recency/recency_coordinator.h"
#include "kit/learning/checkpoint/learning_import_journal.h"
#include "kit/learning/input_data_error.h"
#include "platform/encoding/base64.h"
#include "platform/files/file_io.h"
#include "platform/files/folders.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"
#include "testing/manual_clock.h"
#include "testing/sha256_hex.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using testing::sha256Hex;

const LearningCapacityProfile& profile() { return LearningCapacityProfiles::expanded10000(); }

std::string join(const std::vector<std::string>& lines) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) joined += (i > 0 ? "\n" : "") + lines[i];
  return joined;
}

json::Value runtimeState(const LearningImportJournal& journal) {
  return {{"version", 2},
          {"journal", encoding::base64(journal.persistedData())},
          {"recency", RecencyCoordinator(std::nullopt, profile()).persisted().toJson()}};
}

LearningImportJournal idleJournal() { return LearningImportJournal(RimeLearningCheckpoint(profile())); }

LearningImportJournal pendingJournal() {
  LearningImportJournal journal = idleJournal();
  journal.prepare(bytesOf("你\tni\t2\n"), LearningModel(profile()).exported(), "mac",
                  encoding::Uuid::parse("0E984725-C51C-4BF4-9960-E1C80E27ABA0"));
  return journal;
}

class LearningRefresh : public ::testing::Test {
 public:
  LearningRefreshSource source(const std::string& name, const std::string& file, std::int64_t maximum,
                               bool runtime = false) const {
    return {name, base / file, maximum, runtime};
  }
  // The runtime, legacy, shared snapshot and shared recency files.
  std::vector<LearningRefreshSource> fourSources() const {
    return {source("runtime", "learning-runtime-v2.json", 12'582'912, true),
            source("legacy-local", "learning-checkpoint-v1.json", 8'388'608),
            source("shared-v1", "Shared/learning-v1.json", 2'097'152),
            source("shared-v2", "Shared/learning-recency-v2.json", 3'145'728)};
  }
  LearningRefreshRequest request(std::vector<LearningRefreshSource> sources) const {
    return {encoding::Uuid::random(), 4, 6, "C", std::move(sources)};
  }
  LearningRefreshPreparation evaluate(const std::vector<LearningRefreshSource>& sources) const {
    return LearningRefreshReader::evaluate(request(sources), clock);
  }
  void place(const std::string& file, std::string_view content) { testing::placeFile(base / file, content); }
  void placeRuntime(const LearningImportJournal& journal) {
    place("learning-runtime-v2.json", json::write(runtimeState(journal)));
  }
  // A shared recency file whose anchor names `boot`, taken at uptime 50.
  void placeRecency(const std::string& boot, std::int64_t windowDays = 30, std::int64_t referenceDay = 19'675) {
    json::Value state = {{"version", 1},
                         {"group", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
                         {"epoch", 1},
                         {"referenceDay", referenceDay},
                         {"windowDays", windowDays},
                         {"anchor", {{"unixSeconds", 1'700'000'000.0 - 50}, {"uptime", 50.0}, {"boot", boot}}}};
    place("Shared/learning-recency-v2.json", json::write(state));
  }

  testing::TemporaryHome home;
  fs::path base = home.root() / "Quillix";
  testing::ManualClock clock;
};

void expectUnknown(const LearningRefreshPreparation& preparation) {
  EXPECT_FALSE(preparation.fingerprint);
  EXPECT_FALSE(preparation.externalFingerprint);
  EXPECT_FALSE(preparation.stamps);
  EXPECT_TRUE(preparation.pending);
  EXPECT_FALSE(preparation.validUntilUptime);
}

TEST_F(LearningRefresh, FingerprintsTheLinesOfEverySource) {
  placeRuntime(idleJournal());
  const std::string runtime = testing::contentOf(base / "learning-runtime-v2.json");
  const LearningRefreshRequest asked = request({fourSources()[0], fourSources()[2]});
  const LearningRefreshPreparation preparation = LearningRefreshReader::evaluate(asked, clock);
  EXPECT_EQ(preparation.request, asked);
  EXPECT_EQ(preparation.fingerprint, sha256Hex("C\nruntime:" + sha256Hex(runtime) + "\nshared-v1:absent"));
  EXPECT_EQ(preparation.externalFingerprint, sha256Hex("C\nshared-v1:absent"));
  EXPECT_FALSE(preparation.pending);
  ASSERT_TRUE(preparation.stamps);
  ASSERT_EQ(preparation.stamps->size(), 2u);
  EXPECT_TRUE((*preparation.stamps)[0].exists);
  EXPECT_EQ((*preparation.stamps)[0].size, runtime.size());
  EXPECT_EQ((*preparation.stamps)[1], LearningRefreshStamp{});
}

TEST_F(LearningRefresh, IsPendingWithoutARuntimeFileOrWithAnUnfinishedImport) {
  const LearningRefreshPreparation none = evaluate({});
  EXPECT_EQ(none.stamps, std::vector<LearningRefreshStamp>{});
  EXPECT_TRUE(none.pending);
  EXPECT_EQ(none.fingerprint, sha256Hex("C"));
  EXPECT_EQ(none.externalFingerprint, sha256Hex("C"));

  const LearningRefreshPreparation absent = evaluate({fourSources()[0]});
  EXPECT_TRUE(absent.pending);
  EXPECT_EQ(absent.fingerprint, sha256Hex("C\nruntime:absent"));

  placeRuntime(pendingJournal());
  const LearningRefreshPreparation unfinished = evaluate({fourSources()[0]});
  EXPECT_TRUE(unfinished.fingerprint);
  EXPECT_TRUE(unfinished.pending);
}

TEST_F(LearningRefresh, GivesTheUnknownPreparationForWhatItCannotRead) {
  struct Case {
    const char* name;
    std::function<void(LearningRefresh&)> arrange;
  };
  for (const Case& c : std::vector<Case>{
           {"runtime file of version 1",
            [](LearningRefresh& t) {
              json::Value state = runtimeState(idleJournal());
              state["version"] = 1;
              t.place("learning-runtime-v2.json", json::write(state));
            }},
           {"runtime journal that does not restore",
            [](LearningRefresh& t) {
              json::Value state = runtimeState(idleJournal());
              state["journal"] = encoding::base64(bytesOf("{}"));
              t.place("learning-runtime-v2.json", json::write(state));
            }},
           {"runtime recency out of range",
            [](LearningRefresh& t) {
              json::Value state = runtimeState(idleJournal());
              state["recency"]["windowDays"] = 0;
              t.place("learning-runtime-v2.json", json::write(state));
            }},
           {"legacy file over its maximum",
            [](LearningRefresh& t) { t.place("learning-checkpoint-v1.json", std::string(8'388'609, 'x')); }},
           {"recency window of 91 days", [](LearningRefresh& t) { t.placeRecency("b", 91); }},
           {"recency reference day 89", [](LearningRefresh& t) { t.placeRecency("b", 30, 89); }},
           {"recency file of version 2",
            [](LearningRefresh& t) {
              t.place("Shared/learning-recency-v2.json",
                      R"({"version":2,"group":"6F9619FF-8B86-D011-B42D-00C04FC964FF","epoch":1,"referenceDay":100,"windowDays":3})");
            }},
           {"recency anchor that is no clock",
            [](LearningRefresh& t) {
              t.clock.setBootSession("b");
              t.place("Shared/learning-recency-v2.json",
                      R"({"version":1,"group":"6F9619FF-8B86-D011-B42D-00C04FC964FF","epoch":1,"referenceDay":100,)"
                      R"("windowDays":3,"anchor":{"unixSeconds":-5,"uptime":0,"boot":"b"}})");
            }},
           {"a folder in the place of a file",
            [](LearningRefresh& t) { files::createPrivateFolder(t.base / "Shared" / "learning-v1.json"); }},
       }) {
    SCOPED_TRACE(c.name);
    fs::remove_all(base);
    placeRuntime(idleJournal());
    ASSERT_TRUE(evaluate(fourSources()).fingerprint);
    c.arrange(*this);
    expectUnknown(evaluate(fourSources()));
  }
}

TEST_F(LearningRefresh, ReadsAFileOfExactlyItsMaximum) {
  place("Shared/learning-v1.json", std::string(2'097'152, 'x'));
  EXPECT_TRUE(evaluate({fourSources()[2]}).fingerprint);
}

TEST_F(LearningRefresh, TellsWhetherTheSharedClockIsCurrent) {
  clock.setUptime(100);
  placeRecency("another boot");
  const std::string recency = testing::contentOf(base / "Shared/learning-recency-v2.json");
  const LearningRefreshPreparation stale = evaluate({fourSources()[3]});
  EXPECT_EQ(stale.fingerprint,
            sha256Hex(join({"C", "authenticated-clock-current:false", "shared-v2:" + sha256Hex(recency)})));
  EXPECT_EQ(stale.externalFingerprint, stale.fingerprint);
  EXPECT_FALSE(stale.validUntilUptime);

  placeRecency(clock.bootSession());
  const std::string current = testing::contentOf(base / "Shared/learning-recency-v2.json");
  const LearningRefreshPreparation fresh = evaluate({fourSources()[3]});
  EXPECT_EQ(fresh.fingerprint,
            sha256Hex(join({"C", "authenticated-clock-current:true", "shared-v2:" + sha256Hex(current)})));
  EXPECT_EQ(fresh.validUntilUptime, 50 + 604'800);

  clock.setUptime(50 + 604'801);  // past the anchor's week
  EXPECT_FALSE(evaluate({fourSources()[3]}).validUntilUptime);
}

TEST_F(LearningRefresh, KeepsTheCoordinatorsOwnFilesOutOfTheExternalFingerprint) {
  placeRuntime(idleJournal());
  place("learning-checkpoint-v1.json", "{}");
  place("Shared/learning-v1.json", "one");
  const LearningRefreshPreparation first = evaluate(fourSources());

  place("learning-checkpoint-v1.json", "{ }");
  const LearningRefreshPreparation legacy = evaluate(fourSources());
  EXPECT_NE(legacy.fingerprint, first.fingerprint);
  EXPECT_EQ(legacy.externalFingerprint, first.externalFingerprint);

  placeRuntime(pendingJournal());
  const LearningRefreshPreparation runtime = evaluate(fourSources());
  EXPECT_NE(runtime.fingerprint, legacy.fingerprint);
  EXPECT_EQ(runtime.externalFingerprint, first.externalFingerprint);

  place("Shared/learning-v1.json", "two");
  const LearningRefreshPreparation shared = evaluate(fourSources());
  EXPECT_NE(shared.fingerprint, runtime.fingerprint);
  EXPECT_NE(shared.externalFingerprint, first.externalFingerprint);
}

TEST_F(LearningRefresh, NoticesAFileReplacedWithTheSameBytes) {
  placeRuntime(idleJournal());
  place("Shared/learning-v1.json", "one");
  const LearningRefreshPreparation preparation = evaluate(fourSources());
  EXPECT_TRUE(LearningRefreshReader::unchangedFiles(preparation));

  files::writeAtomically(base / "Shared/learning-v1.json", bytesOf("one"));
  EXPECT_FALSE(LearningRefreshReader::unchangedFiles(preparation));
  EXPECT_EQ(evaluate(fourSources()).fingerprint, preparation.fingerprint);

  EXPECT_FALSE(LearningRefreshReader::unchangedFiles(LearningRefreshPreparation::unknown(request(fourSources()))));
  LearningRefreshPreparation missingStamp = evaluate(fourSources());
  missingStamp.stamps->pop_back();
  EXPECT_FALSE(LearningRefreshReader::unchangedFiles(missingStamp));
}

TEST(LearningRefreshStamps, DescribeOnlyRegularFiles) {
  testing::TemporaryHome home;
  EXPECT_EQ(LearningRefreshStamp::read(home.root() / "missing"), LearningRefreshStamp{});
  testing::placeFile(home.root() / "file", "abc");
  const LearningRefreshStamp stamp = LearningRefreshStamp::read(home.root() / "file");
  EXPECT_TRUE(stamp.exists);
  EXPECT_EQ(stamp.size, 3u);
  EXPECT_NE(stamp.inode, 0u);
  EXPECT_TRUE(stamp.modified);
  fs::create_symlink(home.root() / "file", home.root() / "link");
  EXPECT_FAILURE(LearningRefreshStamp::read(home.root() / "link"), InputDataError::invalidRecord);
  EXPECT_FAILURE(LearningRefreshStamp::read(home.root()), InputDataError::invalidRecord);
}

}  // namespace
}  // namespace quillix
