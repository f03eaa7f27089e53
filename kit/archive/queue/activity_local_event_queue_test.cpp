#include "kit/archive/queue/activity_local_event_queue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "kit/archive/activity_error.h"
#include "kit/archive/queue/foreign_queue_file.h"
#include "testing/activity_failure.h"
#include "testing/archive_queue_fixture.h"
#include "testing/child_process.h"

namespace quillix {
namespace {

// Whether opening fails with the reason that lets the departure purge remove the file.
bool disowns(const std::function<void()>& open) {
  try {
    open();
  } catch (const ForeignQueueFileFailure&) {
    return true;
  } catch (...) {
  }
  return false;
}

namespace fs = std::filesystem;
using testing::activityFailureOf;
using testing::archiveDraft;
using testing::collectingSettings;
using testing::RawQueueFile;

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(ActivityQueueOpening, ANewFileIsEmptyAndKeepsItsInstallationWhenOpenedAgain) {
  testing::ArchiveQueuePlace place;
  encoding::Uuid installation;
  {
    auto queue = place.open();
    const auto status = queue->status();
    EXPECT_EQ(status.pending + status.held + status.acknowledged + status.payloadBytes, 0);
    EXPECT_EQ(status.lastSequence, 0u);
    EXPECT_NE(status.installationID, encoding::Uuid());
    installation = status.installationID;
    EXPECT_EQ(queue->configuration(), ActivityConfiguration{});
  }
  EXPECT_EQ(place.open()->status().installationID, installation);
  testing::ArchiveQueuePlace other;
  EXPECT_NE(other.open()->status().installationID, installation);
}

TEST(ActivityQueueOpening, TheFileAndItsJournalsArePrivateAndItsFoldersToo) {
  testing::ArchiveQueuePlace place;
  auto queue = place.open();
  queue->configure(collectingSettings());
  EXPECT_EQ(modeOf(place.file), 0600u);
  EXPECT_EQ(modeOf(place.file.string() + "-wal"), 0600u);
  EXPECT_EQ(modeOf(place.file.string() + "-shm"), 0600u);
  EXPECT_EQ(modeOf(place.file.parent_path()), 0700u);
  EXPECT_EQ(modeOf(place.file.parent_path().parent_path()), 0700u);
}

TEST(ActivityQueueOpening, ALinkInPlaceOfTheFileIsRefusedAndItsTargetUntouched) {
  testing::ArchiveQueuePlace place;
  fs::create_directories(place.file.parent_path());
  const auto target = place.home.root() / "target";
  { std::ofstream(target) << "keep"; }
  fs::create_symlink(target, place.file);
  EXPECT_EQ(activityFailureOf([&] { place.open(); }), "storageFailure");
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  // A dangling link is not followed into a new file either.
  fs::remove(target);
  EXPECT_EQ(activityFailureOf([&] { place.open(); }), "storageFailure");
  EXPECT_FALSE(fs::exists(target));
}

TEST(ActivityQueueOpening, AFolderReachedThroughALinkIsResolved) {
  testing::ArchiveQueuePlace place;
  const auto real = place.home.root() / "real";
  fs::create_directories(real);
  fs::create_symlink(real, place.file.parent_path().parent_path());
  place.open()->status();
  EXPECT_TRUE(fs::is_regular_file(real / "group" / "events.sqlite"));
}

TEST(ActivityQueueOpening, ADatabaseOfAnotherGroupOrDeviceOrWithBrokenIdentitiesIsRefusedUntouched) {
  struct Case {
    const char* name;
    bool otherGroup;
    bool otherDevice;
    const char* damage;  // SQL run on the file before opening again
  };
  const Case cases[] = {
      {"another group", true, false, ""},
      {"another device", false, true, ""},
      {"installation no UUID", false, false, "UPDATE activity_meta SET value='x' WHERE key='installation'"},
      {"generation no UUID", false, false, "UPDATE activity_meta SET value='' WHERE key='generation'"},
      {"group missing", false, false, "DELETE FROM activity_meta WHERE key='device'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ArchiveQueuePlace place;
    place.open()->configure(collectingSettings());
    if (*c.damage) RawQueueFile(place.file).run(c.damage);
    const std::string dump = "SELECT key,hex(value) FROM activity_meta ORDER BY key";
    const auto before = RawQueueFile(place.file).rows(dump);
    const auto group = c.otherGroup ? encoding::Uuid::random() : place.group;
    const auto device = c.otherDevice ? encoding::Uuid::random() : place.device;
    EXPECT_EQ(activityFailureOf([&] { ActivityLocalEventQueue(place.file, group, device); }), "storageFailure");
    EXPECT_TRUE(disowns([&] { ActivityLocalEventQueue(place.file, group, device); }));
    EXPECT_EQ(RawQueueFile(place.file).rows(dump), before);
  }
}

TEST(ActivityQueueOpening, OnlyAFileThatIsNoQueueOfThisLayoutIsDisowned) {
  testing::ArchiveQueuePlace text;
  fs::create_directories(text.file.parent_path());
  { std::ofstream(text.file) << "not a database, only text long enough to fill a header page"; }
  EXPECT_EQ(activityFailureOf([&] { text.open(); }), "storageFailure");
  EXPECT_TRUE(disowns([&] { text.open(); }));

  // A queue another connection keeps busy is this queue's own: never to be removed.
  testing::ArchiveQueuePlace busy;
  busy.open();
  RawQueueFile holder(busy.file);
  holder.run("BEGIN EXCLUSIVE");
  try {
    busy.open();
    ADD_FAILURE() << "opened while busy";
  } catch (const ForeignQueueFileFailure&) {
    ADD_FAILURE() << "disowned while busy";
  } catch (const Failure<ActivityError>& failure) {
    EXPECT_EQ(failure.error(), ActivityError::storageFailure);
  }
  holder.run("ROLLBACK");
}

TEST(ActivityQueueSettings, OnlyAChangeMakesANewGenerationAndHoldsPendingRows) {
  testing::ArchiveQueuePlace place;
  auto queue = place.open();
  const auto lease = queue->configure(collectingSettings());
  queue->capture(archiveDraft("one"), ActivityFieldSafety::safe, lease);
  queue->nextBatch(lease, 100, 10);

  EXPECT_EQ(queue->configure(collectingSettings()), lease);
  RawQueueFile raw(place.file);
  EXPECT_EQ(raw.rows("SELECT state,batch_id IS NULL FROM activity_events"), std::vector<std::string>{"0|0"});

  using Change = void (*)(ActivityConfiguration&);
  const std::pair<const char*, Change> changes[] = {
      {"paused", [](ActivityConfiguration& c) { c.paused = true; }},
      {"endpoint", [](ActivityConfiguration& c) { c.endpoint = Url::parse("https://other.example/"); }},
      {"providers", [](ActivityConfiguration& c) { c.providers.insert("ime.paste.v1"); }},
      {"excluded", [](ActivityConfiguration& c) { c.excludedSourceApps.clear(); }},
      {"consent", [](ActivityConfiguration& c) { c.consentVersion = 4; }},
      {"bytes", [](ActivityConfiguration& c) { c.maxQueueBytes = 2 * 1024 * 1024; }},
      {"events", [](ActivityConfiguration& c) { c.maxQueueEvents = 19; }},
  };
  auto previous = lease;
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    raw.run("UPDATE activity_events SET state=0,batch_id='B'");
    auto settings = collectingSettings();
    change(settings);
    const auto changed = queue->configure(settings);
    EXPECT_NE(changed.generation, previous.generation);
    EXPECT_EQ(changed.configuration, settings);
    EXPECT_EQ(raw.rows("SELECT state,batch_id FROM activity_events"), std::vector<std::string>{"1|-"});
    EXPECT_EQ(activityFailureOf([&] { queue->validate(previous); }), settings.collecting() ? "staleAuthorization" : "disabled");
    previous = changed;
  }
}

TEST(ActivityQueueSettings, LeasesAreCurrentOnlyWhileCollectingUnderTheSameGeneration) {
  testing::ArchiveQueuePlace place;
  auto queue = place.open();
  EXPECT_EQ(activityFailureOf([&] { queue->authorizationLease(true); }), "disabled");
  const auto offLease = queue->authorizationLease(false);
  EXPECT_EQ(activityFailureOf([&] { queue->validate(offLease); }), "disabled");

  const auto lease = queue->configure(collectingSettings());
  EXPECT_EQ(activityFailureOf([&] { queue->validate(lease); }), "none");
  EXPECT_EQ(queue->authorizationLease(true), lease);

  queue->invalidateAuthorization();
  auto expected = collectingSettings();
  expected.enabled = false;
  expected.consentVersion = 0;
  EXPECT_EQ(queue->configuration(), expected);
  EXPECT_NE(queue->authorizationLease(false).generation, lease.generation);
  EXPECT_EQ(activityFailureOf([&] { queue->validate(queue->authorizationLease(false)); }), "disabled");

  const auto again = queue->configure(collectingSettings());
  EXPECT_EQ(activityFailureOf([&] { queue->validate(lease); }), "staleAuthorization");
  EXPECT_EQ(activityFailureOf([&] { queue->validate(again); }), "none");
}

TEST(ActivityQueueSettings, StoredSettingsThatCannotServeAreRefused) {
  struct Case {
    const char* name;
    std::string value;
    const char* expected;
  };
  const std::string large = "{\"pad\":\"" + std::string(65'537 - 10, 'x') + "\"}";
  const Case cases[] = {
      {"65,537 bytes", large, "invalidConfiguration"},
      {"out of bounds", "{\"enabled\":false,\"paused\":false,\"providers\":[],\"excludedSourceApps\":[],"
                        "\"consentVersion\":0,\"maxQueueBytes\":1,\"maxQueueEvents\":20000}", "invalidConfiguration"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ArchiveQueuePlace place;
    auto queue = place.open();
    {
      RawQueueFile raw(place.file);
      sqlite3_stmt* statement = nullptr;
      sqlite3_prepare_v2(raw.get(), "UPDATE activity_meta SET value=? WHERE key='configuration'", -1, &statement, nullptr);
      sqlite3_bind_blob(statement, 1, c.value.data(), static_cast<int>(c.value.size()), SQLITE_TRANSIENT);
      EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
      sqlite3_finalize(statement);
    }
    EXPECT_EQ(activityFailureOf([&] { queue->configuration(); }), c.expected);
    EXPECT_EQ(activityFailureOf([&] { queue->authorizationLease(false); }), c.expected);
    EXPECT_EQ(activityFailureOf([&] { queue->configure(collectingSettings()); }), c.expected);
    EXPECT_EQ(activityFailureOf([&] { place.open(); }), c.expected);
  }
  testing::ArchiveQueuePlace place;
  place.open();
  RawQueueFile(place.file).run("DELETE FROM activity_meta WHERE key='configuration'");
  EXPECT_EQ(activityFailureOf([&] { place.open(); }), "storageFailure");
}

TEST(ActivityQueueSettings, InvalidNewSettingsChangeNothing) {
  testing::ArchiveQueuePlace place;
  auto queue = place.open();
  const auto lease = queue->configure(collectingSettings());
  auto settings = collectingSettings();
  settings.maxQueueEvents = 0;
  EXPECT_EQ(activityFailureOf([&] { queue->configure(settings); }), "invalidConfiguration");
  EXPECT_EQ(queue->authorizationLease(true), lease);
}

TEST(ActivityQueueSettings, ThePageCapFollowsTheByteQuotaAndAFullFileIsAQuota) {
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {32 * 1024 * 1024, 9216}, {1024 * 1024, 1280}, {128 * 1024 * 1024, 33792}};
  for (const auto& [bytes, pages] : cases) {
    SCOPED_TRACE(pages);
    testing::ArchiveQueuePlace place;
    auto queue = place.open();
    auto settings = collectingSettings();
    settings.maxQueueBytes = bytes;
    queue->configure(settings);
    EXPECT_EQ(queue->pageCap(), pages);
    EXPECT_EQ(place.open()->pageCap(), pages);
  }
  EXPECT_EQ(testing::ArchiveQueuePlace().open()->pageCap(), 9216);

  testing::ArchiveQueuePlace place;
  auto settings = collectingSettings();
  settings.maxQueueBytes = 1024 * 1024;
  const auto lease = place.open()->configure(settings);
  // Another connection fills the file to its cap of 5 MiB.
  RawQueueFile(place.file).run("INSERT INTO activity_meta(key,value) VALUES('filler',zeroblob(5400000))");
  auto queue = place.open();
  const auto large = archiveDraft(std::string(200'000, 'a'));
  EXPECT_EQ(activityFailureOf([&] { queue->capture(large, ActivityFieldSafety::safe, lease); }), "quotaExceeded");
  EXPECT_EQ(queue->status().lastSequence, 0u);
  queue.reset();
  EXPECT_EQ(place.open()->status().pending, 0);
}

TEST(ActivityQueueConcurrency, TwoObjectsOverOneFileMeetInTheWriteLock) {
  testing::ArchiveQueuePlace place;
  auto capture = place.open();
  auto page = place.open();
  const auto lease = page->configure(collectingSettings());
  capture->capture(archiveDraft("one"), ActivityFieldSafety::safe, lease);
  EXPECT_EQ(page->status().pending, 1);
  page->invalidateAuthorization();
  EXPECT_EQ(activityFailureOf([&] { capture->capture(archiveDraft("two"), ActivityFieldSafety::safe, lease); }),
            "disabled");

  // A writer that never lets go: the busy wait ends in a storage failure and
  // nothing is stored; once it lets go the queue writes again.
  RawQueueFile other(place.file);
  other.run("BEGIN IMMEDIATE");
  EXPECT_EQ(activityFailureOf([&] { page->configure(collectingSettings()); }), "storageFailure");
  other.run("ROLLBACK");
  EXPECT_EQ(page->configuration().enabled, false);
  const auto renewed = page->configure(collectingSettings());
  EXPECT_EQ(capture->capture(archiveDraft("two"), ActivityFieldSafety::safe, renewed).deviceSeq(), 2u);
}

TEST(ActivityQueueConcurrency, AChildProcessWaitsForTheWriteLockAndThenWrites) {
  testing::ArchiveQueuePlace place;
  const auto lease = place.open()->configure(collectingSettings());
  RawQueueFile holder(place.file);
  testing::ChildProcess child([&](testing::Channel& channel) {
    auto queue = std::make_unique<ActivityLocalEventQueue>(place.file, place.group, place.device);
    channel.write("r");
    channel.read(1);  // the test holds the write lock now
    channel.write("w");
    // Under heavy load the 1.5 s wait may run out before the lock is free: try again, boundedly.
    for (int i = 0; i < 20; ++i) {
      const auto outcome = activityFailureOf([&] { queue->capture(archiveDraft("child"), ActivityFieldSafety::safe, lease); });
      if (outcome == "none") return 0;
      if (outcome != "storageFailure") return 2;
    }
    return 3;
  });
  EXPECT_EQ(child.channel().read(1), "r");
  holder.run("BEGIN IMMEDIATE");
  child.channel().write("g");
  // The child is about to write and waits for the lock until it is let go.
  EXPECT_EQ(child.channel().read(1), "w");
  holder.run("ROLLBACK");
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(place.open()->status().pending, 1);
}

}  // namespace
}  // namespace quillix
