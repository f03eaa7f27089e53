#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "app/coordination/local_learning_coordination_factory.h"
#include "app/coordination/local_learning_coordinator.h"
#include "app/engine/native_engine.h"
#include "kit/lexicon/learned/learned_vocabulary_reader.h"
#include "kit/lexicon/personal/personal_lexicon_store.h"
#include "platform/defaults/defaults.h"
#include "platform/files/file_io.h"
#include "platform/paths/paths.h"
#include "testing/files_on_disk.h"
#include "testing/live_engine_harness.h"
#include "testing/personal_lexicon_fixtures.h"
#include "testing/rime_fixture.h"
#include "testing/test_fonts.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;

// Where a case keeps the storage folder, and what it does to it once the
// user has learned, pinned and added words.
struct StorageCase {
  std::string name;
  // Before the engine starts: the storage folder the engine is to use, or
  // nothing for the user's own folder found through the home.
  std::function<std::optional<fs::path>(const fs::path& home)> prepare;
  // Between the first checkpoints and the later ones.
  std::function<void(const fs::path& storage, const fs::path& home)> plant;
  // Relative to the storage folder: what the mend set aside.
  std::optional<fs::path> setAside;
};

fs::path dataHome() { return std::getenv("XDG_DATA_HOME"); }
fs::path configHome() { return std::getenv("XDG_CONFIG_HOME"); }

const std::vector<StorageCase>& storageCases() {
  static const std::vector<StorageCase> cases = {
      {"garbage in the shared learning snapshot",
       [](const fs::path& home) { return home / "Storage"; },
       [](const fs::path& storage, const fs::path&) {
         files::writeAtomically(storage / "Shared" / "learning-v1.json", bytesOf("\x01 not an archive"));
       },
       fs::path("Shared") / "learning-v1.invalid.json"},
      {"a link in place of the runtime file",
       [](const fs::path& home) { return home / "Storage"; },
       [](const fs::path& storage, const fs::path& home) {
         fs::copy_file(storage / "learning-runtime-v2.json", home / "planted.json");
         fs::remove(storage / "learning-runtime-v2.json");
         fs::create_symlink(home / "planted.json", storage / "learning-runtime-v2.json");
       },
       fs::path("learning-runtime-v2.json.link")},
      {"storage, shared and settings folders kept on another disk",
       [](const fs::path& home) -> std::optional<fs::path> {
         fs::create_directories(home / "disk" / "Quillix");
         fs::create_directories(home / "disk" / "Shared");
         fs::create_directories(home / "disk" / "settings");
         fs::create_directory_symlink(home / "disk" / "Quillix", dataHome() / "Quillix");
         fs::create_directory_symlink(home / "disk" / "Shared", home / "disk" / "Quillix" / "Shared");
         fs::create_directory_symlink(home / "disk" / "settings", configHome() / "quillix");
         return std::nullopt;
       },
       [](const fs::path&, const fs::path&) {}, std::nullopt},
  };
  return cases;
}

void PrintTo(const StorageCase& c, std::ostream* out) { *out << c.name; }

class StoredLearningOnTheBundle : public ::testing::TestWithParam<StorageCase> {
 protected:
  static void SetUpTestSuite() { testing::useTestFonts(); }
};

std::string commitOf(NativeEngine& engine, std::string_view keys) {
  for (char key : keys) engine.key(static_cast<unsigned char>(key), 0);
  return engine.key(' ', 0).commit;
}

const LearningEntry* entryOf(const LearningModel::Entries& entries, std::string_view reading, std::string_view text) {
  const auto found = entries.find(LearningEntry::idOf(std::string(reading), std::string(text)));
  return found == entries.end() ? nullptr : &found->second;
}

// A checkpoint that ran to its end (clean or not), as opposed to one that
// failed or never ended.
bool completes(NativeEngine& engine) {
  const auto result = testing::checkpointOnce(engine, SnapshotPublisher::containingApp());
  return result && std::holds_alternative<bool>(*result);
}

bool listed(const std::vector<LearningEntry>& rows, std::string_view text) {
  for (const LearningEntry& row : rows)
    if (row.text == text) return true;
  return false;
}

// Learned words, pins and the personal lexicon outlive what the case does to
// the storage folder: checkpoints keep completing and publishing, a pin made
// afterwards is kept, and a fresh coordinator and the learned-words page read
// all of it back from the files.
TEST_P(StoredLearningOnTheBundle, LearningPinsAndThePersonalLexiconSurvive) {
  testing::LiveEngineHarness harness;
  const StorageCase& c = GetParam();
  EngineOptions options;
  options.sharedResources = testing::bundleRimeFolder();
  options.storageBase = c.prepare(harness.home.root());
  const fs::path storage = options.storageBase.value_or(paths::storageFolder());
  const fs::path shared = paths::userFolder(storage / "Shared");

  PersonalLexicon lexicon;
  lexicon.upsert(testing::wordEntry(7, "mo zhou", "墨舟"));
  PersonalLexiconStore(storage).save(lexicon);
  defaults::Defaults::standard().set("remember-words", true);

  auto engine = NativeEngine::make(options, liveEngineServices(localLearningCoordinationFactory()));
  ASSERT_TRUE(engine->isUsable());
  ASSERT_EQ(commitOf(*engine, "women"), "我们");
  ASSERT_TRUE(completes(*engine));
  engine->manage(InputCandidate("我们", "wo men", 0), true);
  ASSERT_TRUE(completes(*engine));

  c.plant(storage, harness.home.root());
  const fs::path planted = harness.home.root() / "planted.json";
  const std::optional<std::string> plantedContent =
      fs::exists(planted) ? std::optional(contentOf(planted)) : std::nullopt;
  ASSERT_EQ(commitOf(*engine, "shijie"), "世界");
  for (int again = 0; again < 3; ++again) EXPECT_TRUE(completes(*engine)) << again;
  engine->manage(InputCandidate("世界", "shi jie", 0), true);
  ASSERT_TRUE(completes(*engine));

  if (c.setAside) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(storage / *c.setAside)));
  }
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(storage / "learning-runtime-v2.json")));
  if (plantedContent) {
    // The link itself was moved; what it pointed to is as it was.
    EXPECT_EQ(fs::read_symlink(storage / "learning-runtime-v2.json.link"), planted);
    EXPECT_EQ(contentOf(planted), *plantedContent);
  }

  const LearningModel::Entries committed =
      LocalLearningCoordinator(storage, std::nullopt).readJournal().checkpoint().model().entries();
  const LearningEntry* women = entryOf(committed, "wo men", "我们");
  const LearningEntry* shijie = entryOf(committed, "shi jie", "世界");
  ASSERT_NE(women, nullptr);
  ASSERT_NE(shijie, nullptr);
  EXPECT_TRUE(women->pinned);
  EXPECT_TRUE(shijie->pinned);
  EXPECT_GT(women->frequency(), 0u);
  EXPECT_GT(shijie->frequency(), 0u);

  const LearnedVocabularyReadResult page = LearnedVocabularyReader::read(shared);
  EXPECT_TRUE(listed(page.rows, "我们"));
  EXPECT_TRUE(listed(page.rows, "世界"));
  ASSERT_EQ(PersonalLexiconStore(storage).load().entries.size(), 1u);
  EXPECT_EQ(PersonalLexiconStore(storage).load().entries[0].text, "墨舟");
  EXPECT_EQ(defaults::Defaults::standard().object("remember-words"), defaults::DefaultsValue(true));
  if (!options.storageBase) {
    // Every write went through the user's links to the other disk.
    const fs::path disk = harness.home.root() / "disk";
    EXPECT_TRUE(fs::is_regular_file(disk / "Quillix" / "learning-runtime-v2.json"));
    EXPECT_TRUE(fs::is_regular_file(disk / "Quillix" / "personal-lexicon-v1.json"));
    EXPECT_TRUE(fs::is_regular_file(disk / "Shared" / "learning-v1.json"));
    EXPECT_TRUE(fs::is_regular_file(disk / "settings" / "standard.json"));
  }
}

INSTANTIATE_TEST_SUITE_P(Storage, StoredLearningOnTheBundle, ::testing::ValuesIn(storageCases()),
                         [](const ::testing::TestParamInfo<StorageCase>& info) {
                           std::string name;
                           for (char ch : info.param.name)
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           return name;
                         });

}  // namespace
}  // namespace quillix
