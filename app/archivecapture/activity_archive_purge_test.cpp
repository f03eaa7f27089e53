#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "app/archivecapture/activity_archive_delegate_keys.h"
#include "app/archivecapture/activity_archive_location.h"
#include "app/coordination/personal_lexicon_location.h"
#include "app/coordination/reset/personal_data_reset.h"
#include "kit/archive/activity_error.h"
#include "platform/keychain/keychain.h"
#include "testing/archive_connection_fixture.h"
#include "testing/archive_queue_fixture.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"
#include "testing/secret_service_session.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using testing::KeychainBackend;
using testing::placeFile;
using testing::present;

// A home whose archive folder holds what a case plants: queues of two
// groups with events, their delegate keys and the connection file.
class PurgeHome {
 public:
  explicit PurgeHome(KeychainBackend backend) {
    if (backend == KeychainBackend::secretService) session.emplace(home.root());
    other.group = testing::uuidOf(0xA2);
  }

  testing::TemporaryHome home;
  std::optional<testing::SecretServiceSession> session;
  testing::ArchiveConnectionGroup g;
  testing::ArchiveConnectionGroup other;
  fs::path base = *PersonalLexiconLocation::directory();
  fs::path archive = base / "ActivityArchive";

  fs::path deviceFolder(const testing::ArchiveConnectionGroup& group) const {
    return archive / group.group.text() / group.self.device().text();
  }
  // A collecting queue of `group` with two events, and its lease.
  ActivityAuthorizationLease plantQueue(const testing::ArchiveConnectionGroup& group) {
    const auto queue = ActivityArchiveLocation::queue(group.connection());
    const auto lease = queue->configure(testing::collectingSettings());
    queue->capture(testing::archiveDraft("一"), ActivityFieldSafety::safe, lease);
    queue->capture(testing::archiveDraft("二"), ActivityFieldSafety::safe, lease);
    ActivityArchiveDelegateKeys::load(group.connection(), true);
    return lease;
  }
  void plantConnection() { ActivityArchiveLocation::publish(g.connection()); }
  bool hasKey(const testing::ArchiveConnectionGroup& group) const {
    return keychain::read({ActivityArchiveDelegateKeys::service(),
                           ActivityArchiveDelegateKeys::account(group.connection()), std::nullopt})
               .status == keychain::Status::success;
  }
  // Emptied in place: no events, switched off, the earlier lease stale and
  // the sequence counter kept.
  void expectPurged(const testing::ArchiveConnectionGroup& group, const ActivityAuthorizationLease& lease) {
    ASSERT_TRUE(present(deviceFolder(group) / "events.sqlite"));
    ActivityLocalEventQueue queue(deviceFolder(group) / "events.sqlite", group.group, group.self.device());
    const ActivityQueueStatus status = queue.status();
    EXPECT_EQ(status.pending + status.held + status.acknowledged, 0);
    EXPECT_EQ(status.lastSequence, 2u);
    EXPECT_FALSE(queue.configuration().enabled);
    EXPECT_FALSE(queue.configuration().endpoint);
    EXPECT_FAILURE(queue.validate(lease), ActivityError::disabled);
  }
  void expectUntouched(const testing::ArchiveConnectionGroup& group, const fs::path& file) {
    ActivityLocalEventQueue queue(file, group.group, group.self.device());
    EXPECT_EQ(queue.status().pending, 2);
    EXPECT_TRUE(queue.configuration().enabled);
  }
};

struct Layout {
  const char* name;
  // Plants the case beyond one queue of each group; runs before the purge.
  std::function<void(PurgeHome&)> plant;
  std::optional<ActivityError> failure;
  std::function<void(PurgeHome&, const ActivityAuthorizationLease&, const ActivityAuthorizationLease&)> check;
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

// A folder of `home` moved aside and linked back in its place.
void replaceWithLink(const fs::path& folder, const fs::path& aside) {
  fs::rename(folder, aside);
  fs::create_directory_symlink(aside, folder);
}

const Layout kLayouts[] = {
    {"NoArchiveFolder", [](PurgeHome& h) { fs::remove_all(h.archive); }, std::nullopt,
     [](PurgeHome& h, auto&, auto&) {
       EXPECT_FALSE(present(h.archive));
       EXPECT_FALSE(h.hasKey(h.g) || h.hasKey(h.other)) << "keys that outlived their folder";
     }},
    {"ConnectionFileAndStrayNames",
     [](PurgeHome& h) {
       h.plantConnection();
       placeFile(h.archive / "notes.txt");
       placeFile(h.archive / "stray" / "inside.txt");
     },
     std::nullopt,
     [](PurgeHome& h, auto& mine, auto& theirs) {
       EXPECT_FALSE(present(h.archive / "connection-v1.json"));
       EXPECT_TRUE(present(h.archive / "notes.txt") && present(h.archive / "stray" / "inside.txt"));
       h.expectPurged(h.g, mine);
       h.expectPurged(h.other, theirs);
       EXPECT_FALSE(h.hasKey(h.g) || h.hasKey(h.other));
     }},
    {"FilesWhereFoldersAreExpected",
     [](PurgeHome& h) {
       placeFile(h.archive / testing::uuidOf(0xC1).text());
       placeFile(h.archive / h.g.group.text() / "readme");
       placeFile(h.archive / h.g.group.text() / "misc" / "inside.txt");
       placeFile(h.archive / h.g.group.text() / testing::uuidOf(0xC2).text());
     },
     std::nullopt,
     [](PurgeHome& h, auto& mine, auto&) {
       EXPECT_TRUE(present(h.archive / testing::uuidOf(0xC1).text()));
       EXPECT_TRUE(present(h.archive / h.g.group.text() / "readme"));
       EXPECT_TRUE(present(h.archive / h.g.group.text() / testing::uuidOf(0xC2).text()));
       h.expectPurged(h.g, mine);
       EXPECT_FALSE(h.hasKey(h.g));
     }},
    {"QueueOfAnotherDevice",
     [](PurgeHome& h) {
       // Device 1's database in a folder named for device 3.
       const fs::path folder = h.archive / h.g.group.text() / testing::uuidOf(0xC3).text();
       fs::create_directories(folder);
       fs::copy_file(h.deviceFolder(h.g) / "events.sqlite", folder / "events.sqlite");
     },
     std::nullopt,
     [](PurgeHome& h, auto& mine, auto&) {
       const fs::path folder = h.archive / h.g.group.text() / testing::uuidOf(0xC3).text();
       EXPECT_TRUE(present(folder));
       EXPECT_EQ(testing::namesIn(folder), std::set<std::string>{});
       h.expectPurged(h.g, mine);
     }},
    {"NoDatabaseOfThisLayout",
     [](PurgeHome& h) {
       const fs::path folder = h.archive / h.other.group.text() / testing::uuidOf(0xC4).text();
       placeFile(folder / "events.sqlite", "not a database, only text that is long enough to fill a header");
       placeFile(folder / "events.sqlite-wal", "journal");
       placeFile(folder / "events.sqlite-shm", "memory");
       placeFile(folder / "kept.txt");
     },
     std::nullopt,
     [](PurgeHome& h, auto&, auto& theirs) {
       const fs::path folder = h.archive / h.other.group.text() / testing::uuidOf(0xC4).text();
       EXPECT_EQ(testing::namesIn(folder), std::set<std::string>{"kept.txt"});
       h.expectPurged(h.other, theirs);
     }},
    {"MetadataThatDoesNotParse",
     [](PurgeHome& h) {
       testing::RawQueueFile(h.deviceFolder(h.other) / "events.sqlite")
           .run("UPDATE activity_meta SET value='not a uuid' WHERE key='installation'");
     },
     std::nullopt,
     [](PurgeHome& h, auto& mine, auto&) {
       EXPECT_FALSE(present(h.deviceFolder(h.other) / "events.sqlite"));
       EXPECT_TRUE(present(h.deviceFolder(h.other)));
       h.expectPurged(h.g, mine);
     }},
    {"LinkAtTheArchiveFolder", [](PurgeHome& h) { replaceWithLink(h.archive, h.home.root() / "elsewhere"); },
     ActivityError::storageFailure,
     [](PurgeHome& h, auto&, auto&) {
       h.expectUntouched(h.g,
                         h.home.root() / "elsewhere" / h.g.group.text() / h.g.self.device().text() / "events.sqlite");
       EXPECT_TRUE(h.hasKey(h.g) && h.hasKey(h.other));
     }},
    {"LinkAtAGroupFolder",
     [](PurgeHome& h) { replaceWithLink(h.archive / h.g.group.text(), h.home.root() / "elsewhere"); },
     ActivityError::storageFailure,
     [](PurgeHome& h, auto&, auto&) {
       h.expectUntouched(h.g, h.home.root() / "elsewhere" / h.g.self.device().text() / "events.sqlite");
       EXPECT_TRUE(h.hasKey(h.g));
     }},
    {"LinkAtADeviceFolder", [](PurgeHome& h) { replaceWithLink(h.deviceFolder(h.g), h.home.root() / "elsewhere"); },
     ActivityError::storageFailure,
     [](PurgeHome& h, auto&, auto&) {
       h.expectUntouched(h.g, h.home.root() / "elsewhere" / "events.sqlite");
       EXPECT_TRUE(h.hasKey(h.g));
     }},
};

class ArchivePurge : public ::testing::TestWithParam<std::tuple<Layout, KeychainBackend>> {};

TEST_P(ArchivePurge, EmptiesWhatItFindsAndPassesOverTheRest) {
  const auto& [layout, backend] = GetParam();
  PurgeHome h(backend);
  const ActivityAuthorizationLease mine = h.plantQueue(h.g);
  const ActivityAuthorizationLease theirs = h.plantQueue(h.other);
  layout.plant(h);
  if (layout.failure) {
    ActivityError expected = *layout.failure;
    EXPECT_FAILURE(ActivityArchiveLocation::purgeForConfirmedDeparture(h.base), expected);
  } else {
    ActivityArchiveLocation::purgeForConfirmedDeparture(h.base);
  }
  layout.check(h, mine, theirs);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ArchivePurge,
                         ::testing::Combine(::testing::ValuesIn(kLayouts),
                                            ::testing::Values(KeychainBackend::files, KeychainBackend::secretService)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  testing::nameOf(std::get<1>(info.param));
                         });

TEST(ArchivePurgeInReset, ThePersonalDataResetPurgesTheArchiveThenItsOwnFiles) {
  PurgeHome h(KeychainBackend::files);
  const ActivityAuthorizationLease mine = h.plantQueue(h.g);
  h.plantConnection();
  placeFile(h.base / "learning-v1.json");
  // A file the queue disowns no longer stops the reset.
  placeFile(h.archive / h.g.group.text() / testing::uuidOf(0xC5).text() / "events.sqlite", "not a database at all");
  PersonalDataReset::setEngineClearing([] {});
  PersonalDataReset::setArchivePurge(ActivityArchiveLocation::purgeForConfirmedDeparture);
  PersonalDataReset::request("departed", std::nullopt, std::nullopt);
  PersonalDataReset::setArchivePurge(nullptr);
  PersonalDataReset::setEngineClearing(nullptr);
  EXPECT_FALSE(present(h.base / "learning-v1.json"));
  EXPECT_FALSE(present(h.archive / "connection-v1.json"));
  EXPECT_FALSE(present(h.archive / h.g.group.text() / testing::uuidOf(0xC5).text() / "events.sqlite"));
  h.expectPurged(h.g, mine);
  EXPECT_FALSE(h.hasKey(h.g));
}

TEST(ArchivePurgeInReset, ALinkInTheArchiveStopsTheResetBeforeItsOwnFiles) {
  PurgeHome h(KeychainBackend::files);
  h.plantQueue(h.g);
  placeFile(h.base / "learning-v1.json");
  replaceWithLink(h.deviceFolder(h.g), h.home.root() / "elsewhere");
  PersonalDataReset::setEngineClearing([] {});
  PersonalDataReset::setArchivePurge(ActivityArchiveLocation::purgeForConfirmedDeparture);
  EXPECT_FAILURE(PersonalDataReset::request("departed", std::nullopt, std::nullopt), ActivityError::storageFailure);
  PersonalDataReset::setArchivePurge(nullptr);
  PersonalDataReset::setEngineClearing(nullptr);
  EXPECT_TRUE(present(h.base / "learning-v1.json"));
}

}  // namespace
}  // namespace quillix
