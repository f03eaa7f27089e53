#include "app/coordination/cloud/apple_cloud_migration_seed.h"

#include <gtest/gtest.h>

#include <fstream>

#include "kit/cloud/components/cloud_learning_components.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/publication/snapshot_store_error.h"
#include "platform/files/file_io.h"
#include "testing/app/coordination/producer_folder_fixture.h"
#include "testing/cloud_learning_policy.h"
#include "testing/expect_failure.h"
#include "testing/learning_fixtures.h"
#include "testing/lock_holder.h"
#include "testing/log_capture.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::learned;
using testing::namesIn;
using testing::placeFile;
using testing::present;

const encoding::Uuid group = encoding::Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const encoding::Uuid device = encoding::Uuid::parse("8E2B6A0C-7C41-4C55-9C0B-2F1E4A5D6B7C");

class MigrationSeeds : public testing::ProducerFolder {
 protected:
  // A seed for this device that passes every check.
  static AppleCloudMigrationSeed seedOf(const encoding::Uuid& producer, std::size_t words) {
    AppleCloudMigrationSeed seed;
    seed.group = group;
    seed.device = device;
    seed.producer = producer;
    seed.personalEpoch = PersonalDataReset::generation();
    for (std::size_t i = 0; i < words; ++i) {
      seed.entries.push_back(learned(testing::readingOf(i), "字" + std::to_string(i), {{producer.text(), i + 1}}));
    }
    return redigested(std::move(seed));
  }
  static AppleCloudMigrationSeed redigested(AppleCloudMigrationSeed seed) {
    seed.componentDigest = CloudLearningComponents::digest(seed.producer, seed.entries);
    return seed;
  }
  fs::path place(const AppleCloudMigrationSeed& seed) {
    return place(seed, AppleCloudProducerSnapshot::fileName(seed.producer));
  }
  fs::path place(const AppleCloudMigrationSeed& seed, const std::string& name) {
    const Bytes bytes = seed.encode();
    placeFile(inbox / name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return inbox / name;
  }
  std::int64_t consume(const AppleCloudMigrationSeed::AfterPublication& after = nullptr) {
    return AppleCloudMigrationSeed::consume(inbox, group, device, PersonalDataReset::generation(), shared,
                                            testing::bundlePolicy(), after);
  }
  std::size_t published(const encoding::Uuid& producer) {
    for (const AppleCloudProducerSnapshot& snapshot : AppleCloudProducerSnapshot::read(shared)) {
      if (snapshot.producer == producer) return snapshot.entries.size();
    }
    return 0;
  }
  bool hasSnapshot(const encoding::Uuid& producer) const { return present(fileOf(producer)); }

  fs::path inbox = base / "SyncClient" / "CloudMigrationSeeds";
};

TEST_F(MigrationSeeds, AnInboxWithoutSeedsGivesNothing) {
  EXPECT_EQ(consume(), 0);
  placeFile(inbox / "A.JSON", "{}");
  placeFile(inbox / "b.txt", "{}");
  EXPECT_EQ(consume(), 0);
  EXPECT_EQ(namesIn(inbox), (std::set<std::string>{"A.JSON", "b.txt"}));
}

TEST_F(MigrationSeeds, AcceptedSeedsArePublishedDeletedAndTheirEntriesCounted) {
  const encoding::Uuid first = encoding::Uuid::parse("10000000-0000-4000-8000-000000000000");
  const encoding::Uuid second = encoding::Uuid::parse("20000000-0000-4000-8000-000000000000");
  place(seedOf(first, 3));
  place(seedOf(second, 5));
  EXPECT_EQ(consume(), 8);
  EXPECT_TRUE(namesIn(inbox).empty());
  EXPECT_EQ(published(first), 3u);
  EXPECT_EQ(published(second), 5u);

  fs::remove_all(AppleCloudProducerSnapshot::folder(shared));
  place(seedOf(first, 3));
  AppleCloudMigrationSeed wrong = seedOf(second, 5);
  wrong.componentDigest = std::string(64, '0');
  place(wrong);
  const testing::LogCapture log;
  EXPECT_EQ(consume(), 3);
  EXPECT_EQ(namesIn(inbox), std::set<std::string>{second.text() + ".json.rejected"});
  EXPECT_EQ(AppleCloudMigrationSeed::setAsideCount(inbox), 1u);
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].text, "migration seed " + second.text() + ".json set aside: its words do not hold together");
  EXPECT_EQ(published(first), 3u);
  EXPECT_FALSE(hasSnapshot(second));
}

TEST_F(MigrationSeeds, ASeedFailingACheckOfItsOwnIsSetAsideAndTheCallGoesOn) {
  const encoding::Uuid producer = encoding::Uuid::parse("3A000000-0000-4000-8000-00000000000A");
  const encoding::Uuid after = encoding::Uuid::parse("FF000000-0000-4000-8000-000000000000");
  const std::string key = producer.text();
  std::string lower = key;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto withEntry = [&](LearningEntry entry) {
    AppleCloudMigrationSeed seed = seedOf(producer, 0);
    seed.entries = {std::move(entry)};
    return redigested(seed);
  };
  const auto withReading = [&](std::string reading) { return withEntry(learned(std::move(reading), "你好", {{key, 1}})); };
  struct Case {
    const char* name;
    std::function<void()> place;
  };
  const Case cases[] = {
      {"named in lower case", [&] { place(seedOf(producer, 1), lower + ".json"); }},
      {"of 4,194,305 bytes",
       [&] {
         const fs::path file = place(seedOf(producer, 1));
         std::ofstream(file, std::ios::app) << std::string(4'194'305 - fs::file_size(file), ' ');
       }},
      {"not a seed", [&] { placeFile(inbox / (key + ".json"), "{\"version\":1}"); }},
      {"not JSON", [&] { placeFile(inbox / (key + ".json"), "seed"); }},
      {"another version", [&] { auto s = seedOf(producer, 1); s.version = 2; place(s); }},
      {"another group", [&] { auto s = seedOf(producer, 1); s.group = device; place(s); }},
      {"another device", [&] { auto s = seedOf(producer, 1); s.device = group; place(s); }},
      {"counts of the producer and another", [&] { place(withEntry(learned("ni", "你", {{key, 1}, {"X", 1}}))); }},
      {"counts of this device only", [&] { place(withEntry(learned("ni", "你", {{device.text(), 1}}))); }},
      {"one word twice",
       [&] {
         auto s = seedOf(producer, 0);
         s.entries = {learned("ni", "你", {{key, 1}}), learned("ni", "你", {{key, 2}})};
         place(redigested(s));
       }},
      {"a wrong digest", [&] { auto s = seedOf(producer, 2); s.componentDigest = std::string(64, 'a'); place(s); }},
      {"an invalid entry", [&] { place(withEntry(learned("ni", "", {{key, 1}}))); }},
      {"a text the policy refuses", [&] { place(withEntry(learned("ni", "hello", {{key, 1}}))); }},
      {"an upper-case letter", [&] { place(withReading("Ni hao")); }},
      {"two spaces in a row", [&] { place(withReading("ni  hao")); }},
      {"a hyphen", [&] { place(withReading("ni-hao")); }},
      {"a leading space", [&] { place(withReading(" nihao")); }},
      {"a trailing space", [&] { place(withReading("nihao ")); }},
      {"97 bytes", [&] { place(withReading(std::string(97, 'a'))); }},
      {"more words than a snapshot holds", [&] { place(seedOf(producer, 10'001)); }},
      {"a publication past the word limit",
       [&] {
         std::vector<LearningEntry> stored;
         for (std::size_t i = 0; i < 9'999; ++i) {
           stored.push_back(learned(testing::readingOf(i) + "q", "存" + std::to_string(i), {{key, 1}}));
         }
         AppleCloudProducerSnapshot::publish(stored, producer, shared, false);
         place(seedOf(producer, 2));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(inbox);
    fs::remove_all(AppleCloudProducerSnapshot::folder(shared));
    c.place();
    place(seedOf(after, 2));
    const std::set<std::string> before = namesIn(inbox);
    const std::string rejected = *before.begin() + ".rejected";
    const std::optional<std::size_t> storedBefore =
        hasSnapshot(producer) ? std::optional(published(producer)) : std::nullopt;
    EXPECT_EQ(consume(), 2);
    EXPECT_EQ(namesIn(inbox), std::set<std::string>{rejected});
    EXPECT_EQ(published(after), 2u);
    if (storedBefore) {
      EXPECT_EQ(published(producer), *storedBefore);
    } else {
      EXPECT_FALSE(hasSnapshot(producer));
    }
  }
}

TEST_F(MigrationSeeds, TheSizeLimitAndTheReadingRuleLetTheirEdgesPass) {
  const encoding::Uuid producer = encoding::Uuid::random();
  AppleCloudMigrationSeed seed = seedOf(producer, 0);
  seed.entries = {learned("ni hao", "你好", {{producer.text(), 1}}), learned("xi'an", "西安", {{producer.text(), 2}}),
                  learned(std::string(96, 'a'), "长", {{producer.text(), 1}})};
  const fs::path file = place(redigested(seed));
  std::ofstream(file, std::ios::app) << std::string(4'194'304 - fs::file_size(file), ' ');
  EXPECT_EQ(consume(), 3);
  EXPECT_EQ(published(producer), 3u);
}

TEST_F(MigrationSeeds, OneCallLooksAtTheFirstEightNamesOnly) {
  std::vector<encoding::Uuid> producers;
  for (int i = 1; i <= 9; ++i) producers.push_back(encoding::Uuid::parse(std::to_string(i) + "0000000-0000-4000-8000-000000000000"));
  // The ninth has a place already, so the next call can publish it.
  AppleCloudProducerSnapshot::publish({}, producers[8], shared, false);
  for (const encoding::Uuid& producer : producers) place(seedOf(producer, 1));
  const std::string ninth = AppleCloudProducerSnapshot::fileName(producers[8]);
  const std::string waiting = contentOf(inbox / ninth);
  consume();
  std::set<std::string> left = namesIn(inbox);
  EXPECT_TRUE(left.contains(ninth));
  EXPECT_EQ(contentOf(inbox / ninth), waiting);
  std::erase_if(left, [](const std::string& name) { return fs::path(name).extension() != ".json"; });
  EXPECT_EQ(left, std::set<std::string>{ninth});
  EXPECT_EQ(consume(), 1);
  EXPECT_FALSE(present(inbox / ninth));
  EXPECT_EQ(published(producers[8]), 1u);
}

TEST_F(MigrationSeeds, SevenSnapshotsLeaveNoPlaceForANewProducer) {
  std::vector<encoding::Uuid> producers;
  for (int i = 0; i < 7; ++i) {
    producers.push_back(encoding::Uuid::random());
    AppleCloudProducerSnapshot::publish({}, producers.back(), shared, false);
  }
  const encoding::Uuid newcomer = encoding::Uuid::parse("00000000-0000-4000-8000-000000000001");
  place(seedOf(newcomer, 1));
  place(seedOf(producers[2], 4));
  const testing::LogCapture log;
  EXPECT_EQ(consume(), 4);
  EXPECT_EQ(namesIn(inbox), std::set<std::string>{newcomer.text() + ".json.rejected"});
  EXPECT_EQ(AppleCloudMigrationSeed::setAsideCount(inbox), 1u);
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].text,
            "migration seed " + newcomer.text() + ".json set aside: every place for a seeded producer is taken");
  EXPECT_FALSE(hasSnapshot(newcomer));
  EXPECT_EQ(published(producers[2]), 4u);
  // This device's own replica still finds the eighth place.
  EXPECT_TRUE(AppleCloudProducerSnapshot::publish({}, device, shared, false));
}

TEST_F(MigrationSeeds, EpochsFenceSeedsAndCallers) {
  const encoding::Uuid producer = encoding::Uuid::random();
  AppleCloudMigrationSeed erased = seedOf(producer, 2);
  erased.personalEpoch = "5B0C7C6E-2F4A-4E39-9C0D-6B1E2A3F4D5E";
  place(erased);
  EXPECT_EQ(consume(), 0);
  EXPECT_TRUE(namesIn(inbox).empty());  // deleted, not set aside
  EXPECT_FALSE(hasSnapshot(producer));

  place(seedOf(producer, 2));
  const std::string stale = PersonalDataReset::generation();
  resetPersonalData();
  EXPECT_FAILURE(AppleCloudMigrationSeed::consume(inbox, group, device, stale, shared, testing::bundlePolicy()),
                 InputDataError::invalidRecord);
  EXPECT_EQ(namesIn(inbox), std::set<std::string>{AppleCloudProducerSnapshot::fileName(producer)});
}

TEST_F(MigrationSeeds, AnEmptySeedPublishesAnEmptyList) {
  const encoding::Uuid producer = encoding::Uuid::random();
  place(seedOf(producer, 0));
  EXPECT_EQ(consume(), 0);
  EXPECT_TRUE(namesIn(inbox).empty());
  ASSERT_TRUE(hasSnapshot(producer));
  EXPECT_EQ(published(producer), 0u);
}

TEST_F(MigrationSeeds, LinksAreNeverFollowed) {
  const encoding::Uuid producer = encoding::Uuid::random();
  const fs::path target = home.root() / "outside.json";
  const Bytes bytes = seedOf(producer, 1).encode();
  placeFile(target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  fs::create_directories(inbox);
  fs::create_symlink(target, inbox / AppleCloudProducerSnapshot::fileName(producer));
  EXPECT_EQ(consume(), 0);
  const fs::path aside = inbox / (AppleCloudProducerSnapshot::fileName(producer) + ".rejected");
  EXPECT_TRUE(fs::is_symlink(aside));
  EXPECT_TRUE(present(target));
  EXPECT_FALSE(hasSnapshot(producer));

  fs::remove_all(inbox);
  fs::create_directories(home.root() / "real-inbox");
  fs::create_directory_symlink(home.root() / "real-inbox", inbox);
  EXPECT_FAILURE(consume(), InputDataError::invalidRecord);
}

TEST_F(MigrationSeeds, FailuresNotOfTheSeedEndTheCallAndLeaveTheRest) {
  const encoding::Uuid first = encoding::Uuid::parse("10000000-0000-4000-8000-000000000000");
  const encoding::Uuid second = encoding::Uuid::parse("20000000-0000-4000-8000-000000000000");
  place(seedOf(first, 1));
  place(seedOf(second, 1));
  const std::set<std::string> seeds = namesIn(inbox);
  {
    fs::create_directories(AppleCloudProducerSnapshot::folder(shared));
    const auto holder = testing::holdLockInAnotherProcess(AppleCloudProducerSnapshot::folder(shared) / "producer.lock");
    EXPECT_FAILURE(consume(), SnapshotStoreError::busy);
    EXPECT_EQ(namesIn(inbox), seeds);
  }
  EXPECT_FAILURE(consume(resetPersonalData), InputDataError::invalidRecord);
  EXPECT_EQ(namesIn(inbox), seeds);
  EXPECT_FALSE(sharedHolds("字0"));
}

}  // namespace
}  // namespace quillix
