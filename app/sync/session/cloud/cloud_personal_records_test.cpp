#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/coordination/personal_lexicon_location.h"
#include "app/coordination/reset/personal_data_reset.h"
#include "kit/cloud/rpc/cloud_learning_http_transport.h"
#include "kit/learningsync/cloud_personal_calls.h"
#include "kit/lexicon/personal/personal_lexicon_store.h"
#include "platform/files/file_io.h"
#include "platform/notify/notification_center.h"
#include "testing/cloud_session_fixture.h"
#include "testing/personal_lexicon_fixtures.h"

namespace quillix::sync {
namespace {

namespace fs = std::filesystem;
using testing::CloudSessionTest;
using testing::phraseEntry;

constexpr std::uint64_t kNow = CloudSessionTest::kNow;

// Lower-case letters for the n-th phrase trigger: "aa", "ab", …
std::string triggerOf(unsigned n) {
  std::string trigger = "q";
  do {
    trigger += static_cast<char>('a' + n % 26);
    n /= 26;
  } while (n > 0);
  return trigger;
}

class CloudPersonalRecordsTest : public CloudSessionTest {
 protected:
  CloudPersonalRecordsTest() {
    changes = notify::NotificationCenter::defaultCenter().addObserver(DeviceSyncSession::kPersonalLexiconChanged,
                                                                      [this] { ++notified; });
  }
  ~CloudPersonalRecordsTest() override { notify::NotificationCenter::defaultCenter().removeObserver(changes); }

  PersonalLexiconStore lexicon() const { return PersonalLexiconStore(*PersonalLexiconLocation::directory()); }
  // `count` phrases of this device, from the n-th on.
  void writeLocal(unsigned count, unsigned first = 1) {
    PersonalLexicon current = lexicon().load();
    for (unsigned n = first; n < first + count; ++n) {
      current.upsert(phraseEntry(n, triggerOf(n), "短语" + std::to_string(n)));
    }
    lexicon().save(current);
  }
  CloudPersonalProgress progress() const {
    return CloudPersonalProgress::fromJson(json::parse(files::read(base / "cloud-personal-v1.json", 1 << 20)));
  }
  // What device A puts on the server for its installation.
  void putFromA(const std::vector<CloudPersonalRecord>& records) {
    const CloudLearningClient client(std::make_shared<CloudLearningHTTPTransport>(Url::parse(server.baseUrl()), false));
    putPersonal(client, records, kGeneration, 1, installationA, id, a.identity, now());
    uploads();
  }
  std::vector<CloudPersonalRecord> localRecords() const {
    std::vector<CloudPersonalRecord> records;
    for (const auto& [key, record] : lexicon().syncSnapshot().records) records.emplace_back(key, record);
    return records;
  }
  // The numbers of records in each upload since the last look.
  std::vector<std::size_t> uploads() {
    std::vector<std::size_t> sizes;
    const auto calls = cloud.calls();
    for (std::size_t i = seen; i < calls.size(); ++i) {
      if (calls[i].operation == 8) sizes.push_back(json::parse(calls[i].body)["records"].size());
    }
    seen = calls.size();
    return sizes;
  }
  std::size_t pulls() {
    std::size_t count = 0;
    const auto calls = cloud.calls();
    for (std::size_t i = seenPulls; i < calls.size(); ++i) count += calls[i].operation == 9 ? 1 : 0;
    seenPulls = calls.size();
    return count;
  }
  // Where the first pull since the last look started.
  std::uint64_t firstPullAfter() {
    const auto calls = cloud.calls();
    std::optional<std::uint64_t> after;
    for (std::size_t i = seenPulls; i < calls.size(); ++i) {
      if (calls[i].operation == 9 && !after) after = json::parse(calls[i].body)["after_version"].get<std::uint64_t>();
    }
    seenPulls = calls.size();
    return after.value_or(~0ull);
  }
  // One cloud pass, when the last one was at least a minute ago.
  void pass() {
    at(now() + 61);
    session->synchronize();
  }

  notify::ObserverToken changes;
  int notified = 0;
  std::size_t seen = 0, seenPulls = 0;
};

TEST_F(CloudPersonalRecordsTest, TheFirstExchangeUploadsEveryLocalRecordAndTheNextOneNothing) {
  joinCloud();
  writeLocal(3);
  openCloud();
  pass();
  EXPECT_EQ(pulls(), 1u);
  EXPECT_EQ(uploads(), (std::vector<std::size_t>{3}));
  EXPECT_EQ(cloud.personalRecords(id).size(), 3u);
  const CloudPersonalProgress first = progress();
  EXPECT_EQ(first.acked.size(), 3u);
  EXPECT_EQ(first.scope, id.text() + "/" + self->device().text() + "/" + installation.text() + "/1/1/" +
                             PersonalDataReset::generation());
  EXPECT_EQ(notified, 0);

  // The one pull brings this device's own records back: nothing changes.
  pass();
  EXPECT_EQ(pulls(), 1u);
  EXPECT_TRUE(uploads().empty());
  EXPECT_EQ(progress().acked, first.acked);
  EXPECT_EQ(notified, 0);
}

TEST_F(CloudPersonalRecordsTest, PulledRecordsMergeByRevision) {
  joinCloud();
  writeLocal(2);
  const std::vector<CloudPersonalRecord> original = localRecords();
  // The server holds the first record as it is here.
  putFromA({original[0]});
  openCloud();
  pass();
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(uploads(), (std::vector<std::size_t>{1}));

  // Two entries of another device change in one page: one notification.
  CloudPersonalRecord changed = original[0];
  changed.entry.text = "别处改过";
  changed.revision = LogicalVersion{changed.revision.sequence + 5, changed.revision.device};
  CloudPersonalRecord added = original[1];
  added.id = testing::uuidOf(90).text();
  added.entry = phraseEntry(90, "qzz", "新来的");
  putFromA({changed, added});
  pass();
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(uploads().empty());
  EXPECT_EQ(lexicon().load().entries.size(), 3u);

  // A local edit newer than what the server holds goes up in the same call.
  PersonalLexicon current = lexicon().load();
  current.upsert(phraseEntry(2, triggerOf(2), "这里改过"));
  lexicon().save(current);
  // Newer than what the server held, older than the local edit.
  CloudPersonalRecord stale = original[1];
  stale.entry.text = "旧的";
  stale.revision.device = "FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF";
  const LogicalVersion edited = lexicon().syncSnapshot().records.at(original[1].id).revision;
  ASSERT_LT(stale.revision, edited);
  putFromA({stale});
  pass();
  EXPECT_EQ(lexicon().syncSnapshot().records.at(original[1].id).entry.text, "这里改过");
  EXPECT_EQ(uploads(), (std::vector<std::size_t>{1}));
  for (const auto& record : cloud.personalRecords(id)) {
    if (record.id == original[1].id) {
      EXPECT_EQ(record.entry.text, "这里改过");
    }
  }
}

TEST_F(CloudPersonalRecordsTest, ManyRecordsGoUpInBatchesEachRecordedOnceAccepted) {
  joinCloud();
  writeLocal(600);
  openCloud();
  std::vector<std::size_t> ackedAfterEach;
  cloud.tamper([&](json::Value& envelope) {
    if (envelope["operation"] != 8) return;
    // The progress as it stands while the next batch is being answered.
    ackedAfterEach.push_back(progress().acked.size());
  });
  pass();
  EXPECT_EQ(uploads(), (std::vector<std::size_t>{256, 256, 88}));
  EXPECT_EQ(ackedAfterEach, (std::vector<std::size_t>{0, 256, 512}));
  EXPECT_EQ(progress().acked.size(), 600u);
}

TEST_F(CloudPersonalRecordsTest, AServerWithMoreAndMoreGivesSixteenPagesThenTheUpload) {
  joinCloud();
  writeLocal(1);
  openCloud();
  // Every page moves on by one version and promises more.
  std::uint64_t version = 0;
  cloud.tamper([&](json::Value& envelope) {
    if (envelope["operation"] != 9) return;
    ++version;
    envelope["result"]["next_version"] = version;
    envelope["result"]["version"] = version + 1;
    envelope["result"]["has_more"] = true;
  });
  pass();
  EXPECT_EQ(progress().pulled, 16u);
  EXPECT_EQ(pulls(), 16u);
  EXPECT_EQ(uploads(), (std::vector<std::size_t>{1}));
}

TEST_F(CloudPersonalRecordsTest, AnotherScopeOrAnUnreadableProgressStartsAfresh) {
  joinCloud();
  writeLocal(2);
  openCloud();
  pass();
  EXPECT_EQ(uploads(), (std::vector<std::size_t>{2}));
  pass();
  ASSERT_EQ(progress().pulled, 2u);
  pulls();

  struct Case {
    const char* name;
    std::function<void()> spoil;
  } cases[] = {
      {"another scope",
       [&] {
         CloudPersonalProgress other = progress();
         other.scope += "-after-a-reset";
         files::writeAtomically(base / "cloud-personal-v1.json", bytesOf(json::write(toJson(other))));
       }},
      {"over the cap",
       [&] {
         CloudPersonalProgress big = progress();
         for (unsigned n = 0; big.acked.size() < 20'000; ++n) big.acked["filler-" + std::to_string(n)] = std::string(40, 'x');
         files::writeAtomically(base / "cloud-personal-v1.json", bytesOf(json::write(toJson(big))));
       }},
      {"not a progress", [&] { files::writeAtomically(base / "cloud-personal-v1.json", bytesOf("[]")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    pass();
    // Pulled again from the start, which acknowledges what the server holds.
    EXPECT_EQ(firstPullAfter(), 0u);
    const CloudPersonalProgress fresh = progress();
    EXPECT_EQ(fresh.acked.size(), 2u);
    EXPECT_EQ(fresh.scope, id.text() + "/" + self->device().text() + "/" + installation.text() + "/1/1/" +
                               PersonalDataReset::generation());
  }
}

TEST_F(CloudPersonalRecordsTest, ABatchStopsAtAFailedCheckAndGoesUpAgainLater) {
  joinCloud();
  writeLocal(2);
  openCloud();
  // The answer to the upload arrives after learning sharing was switched off.
  whileAnswering(8, [&] { session->consent(false, true, false); });
  pass();
  EXPECT_EQ(uploads(), (std::vector<std::size_t>{2}));
  EXPECT_TRUE(progress().acked.empty());

  session->consent(true, true, false);
  // The server now holds them: the next call's pull acknowledges them.
  session->enableCloudLearningMigration();
  EXPECT_TRUE(uploads().empty());
  EXPECT_EQ(progress().acked.size(), 2u);
}

// A record the service did not apply is not taken as sent: the phase says
// the exchange must be tried again, and the next pass uploads it.
TEST_F(CloudPersonalRecordsTest, ARecordTheServiceDidNotApplyGoesUpAgain) {
  joinCloud();
  writeLocal(3);
  openCloud();
  cloud.setPersonalFault(testing::FakeCloudLearning::PersonalFault::lastNotApplied);
  pass();
  EXPECT_EQ(uploads(), (std::vector<std::size_t>{3}));
  EXPECT_EQ(cloud.personalRecords(id).size(), 2u);
  EXPECT_EQ(progress().acked.size(), 0u);

  cloud.setPersonalFault(testing::FakeCloudLearning::PersonalFault::none);
  session->enableCloudLearningMigration();
  // The pull acknowledges the two the service holds; the third goes up again.
  EXPECT_EQ(uploads(), (std::vector<std::size_t>{1}));
  EXPECT_EQ(cloud.personalRecords(id).size(), 3u);
  EXPECT_EQ(progress().acked.size(), 3u);
}

}  // namespace
}  // namespace quillix::sync
