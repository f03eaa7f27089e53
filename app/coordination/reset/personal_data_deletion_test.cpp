#include "app/coordination/reset/personal_data_deletion.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/learning/input_data_error.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"
#include "testing/temporary_home.h"

namespace quillix::personal_data {
namespace {

namespace fs = std::filesystem;
using testing::placeFile;
using testing::contentOf;
using testing::modeOf;
using testing::namesIn;
using testing::present;

constexpr std::string_view epoch = "5B0C7C6E-2F4A-4E39-9C0D-6B1E2A3F4D5E";
constexpr std::string_view checkpointUuid = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";

// Every local entry, folders with content of their own.
void placeEveryLocalEntry(const fs::path& base) {
  for (std::string_view name : localEntries) {
    if (name == "Rime" || name == "CloudLearningProducers" || name == "Shared") {
      placeFile(base / name / "inner" / "file");
    } else {
      placeFile(base / name);
    }
  }
}

struct DeletionCase {
  const char* name;
  std::function<void(const fs::path& base, const fs::path& outside)> arrange;
  std::optional<InputDataError> error;
  std::function<void(const fs::path& base, const fs::path& outside)> check;
};

void PrintTo(const DeletionCase& c, std::ostream* out) { *out << c.name; }

class LocalDeletion : public ::testing::TestWithParam<DeletionCase> {
 protected:
  testing::TemporaryHome home;
  fs::path base = home.root() / "Quillix";
  fs::path outside = home.root() / "outside";
};

TEST_P(LocalDeletion, RemovesWhatItMayAndStopsAtALink) {
  fs::create_directories(base);
  fs::create_directories(outside);
  placeFile(base / "unrelated.txt", "kept");
  GetParam().arrange(base, outside);
  if (GetParam().error) {
    InputDataError expected = *GetParam().error;
    EXPECT_FAILURE(removeLocalEntries(base, epoch), expected);
  } else {
    removeLocalEntries(base, epoch);
  }
  EXPECT_EQ(contentOf(base / "unrelated.txt"), "kept");
  GetParam().check(base, outside);
}

const std::string checkpoint = "Checkpoint-" + std::string(checkpointUuid);

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalDeletion,
    ::testing::Values(
        DeletionCase{"EveryEntryGoesAndSharedKeepsOnlyTheEpoch",
                     [](const fs::path& base, const fs::path&) {
                       placeEveryLocalEntry(base);
                       placeFile(base / "Shared" / "privacy-reset-generation-v1.txt", "OLD");
                       placeFile(base / "Shared" / "learning-v1.json");
                     },
                     std::nullopt,
                     [](const fs::path& base, const fs::path&) {
                       EXPECT_EQ(namesIn(base), (std::set<std::string>{"Shared", "unrelated.txt"}));
                       EXPECT_EQ(namesIn(base / "Shared"), std::set<std::string>{"privacy-reset-generation-v1.txt"});
                       EXPECT_EQ(contentOf(base / "Shared" / "privacy-reset-generation-v1.txt"), epoch);
                     }},
        DeletionCase{"TheCopiesLearningSetAsideGoToo",
                     [](const fs::path& base, const fs::path&) {
                       for (const char* name : {"learning-runtime-v2.invalid.json", "learning-native-phase-v2.invalid.txt",
                                                "local-replica-id.invalid.txt"}) {
                         placeFile(base / name);
                       }
                     },
                     std::nullopt,
                     [](const fs::path& base, const fs::path&) {
                       EXPECT_EQ(namesIn(base), (std::set<std::string>{"Shared", "unrelated.txt"}));
                     }},
        DeletionCase{"MissingSharedFolderIsMadePrivateWithTheEpoch", [](const fs::path&, const fs::path&) {},
                     std::nullopt,
                     [](const fs::path& base, const fs::path&) {
                       EXPECT_EQ(modeOf(base / "Shared"), 0700u);
                       EXPECT_EQ(modeOf(base / "Shared" / "privacy-reset-generation-v1.txt"), 0600u);
                       EXPECT_EQ(contentOf(base / "Shared" / "privacy-reset-generation-v1.txt"), epoch);
                     }},
        DeletionCase{"SharedEpochThatIsNoFileIsReplaced",
                     [](const fs::path& base, const fs::path&) {
                       placeFile(base / "Shared" / "privacy-reset-generation-v1.txt" / "inner");
                     },
                     std::nullopt,
                     [](const fs::path& base, const fs::path&) {
                       EXPECT_EQ(contentOf(base / "Shared" / "privacy-reset-generation-v1.txt"), epoch);
                     }},
        DeletionCase{"LinksInsideFoldersAreRemovedNotFollowed",
                     [](const fs::path& base, const fs::path& outside) {
                       placeFile(outside / "target", "theirs");
                       placeFile(base / "Rime" / "user.yaml");
                       fs::create_directories(base / "Shared");
                       fs::create_directory_symlink(outside, base / "Rime" / "folder-link");
                       fs::create_symlink(outside / "target", base / "Shared" / "learning-v1.json");
                     },
                     std::nullopt,
                     [](const fs::path& base, const fs::path& outside) {
                       EXPECT_FALSE(present(base / "Rime"));
                       EXPECT_FALSE(present(base / "Shared" / "learning-v1.json"));
                       EXPECT_EQ(contentOf(outside / "target"), "theirs");
                     }},
        DeletionCase{"LinkAtAnEntryStopsTheDeletionThere",
                     [](const fs::path& base, const fs::path& outside) {
                       placeEveryLocalEntry(base);
                       fs::remove(base / "learning-runtime-v2.json");
                       placeFile(outside / "runtime", "theirs");
                       fs::create_symlink(outside / "runtime", base / "learning-runtime-v2.json");
                       placeFile(base / checkpoint / "engine.tsv");
                     },
                     InputDataError::invalidRecord,
                     [](const fs::path& base, const fs::path& outside) {
                       EXPECT_TRUE(fs::is_symlink(base / "learning-runtime-v2.json"));
                       EXPECT_EQ(contentOf(outside / "runtime"), "theirs");
                       for (std::size_t i = 0; i < localEntries.size(); ++i) {
                         EXPECT_EQ(present(base / localEntries[i]), i >= 7) << localEntries[i];
                       }
                       EXPECT_TRUE(present(base / "Shared" / "inner" / "file"));
                       EXPECT_TRUE(present(base / checkpoint / "engine.tsv"));
                     }},
        DeletionCase{"DanglingLinkStopsItToo",
                     [](const fs::path& base, const fs::path& outside) {
                       fs::create_symlink(outside / "none", base / "Rime");
                     },
                     InputDataError::invalidRecord,
                     [](const fs::path& base, const fs::path& outside) {
                       EXPECT_TRUE(fs::is_symlink(base / "Rime"));
                       EXPECT_FALSE(present(outside / "none"));
                     }},
        // A linked shared folder is the user's own, kept elsewhere: emptied
        // where it lies, the link kept.
        DeletionCase{"LinkAtSharedIsTheUsersFolderAndIsEmptiedThere",
                     [](const fs::path& base, const fs::path& outside) {
                       placeFile(outside / "learning-v1.json", "learned");
                       fs::create_directory_symlink(outside, base / "Shared");
                     },
                     std::nullopt,
                     [](const fs::path& base, const fs::path& outside) {
                       EXPECT_TRUE(fs::is_symlink(base / "Shared"));
                       EXPECT_EQ(namesIn(outside), std::set<std::string>{"privacy-reset-generation-v1.txt"});
                       EXPECT_EQ(contentOf(outside / "privacy-reset-generation-v1.txt"), epoch);
                     }},
        DeletionCase{"OnlyCheckpointFoldersNamedByAUuidGo",
                     [](const fs::path& base, const fs::path&) {
                       std::string lower(checkpointUuid);
                       for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                       for (const std::string& name :
                            {checkpoint, "Checkpoint-" + lower, std::string("Checkpoint-notauuid"),
                             "checkpoint-" + std::string(checkpointUuid), checkpoint + ".bak",
                             std::string("Checkpoint-")}) {
                         placeFile(base / name / "engine.tsv");
                       }
                     },
                     std::nullopt,
                     [](const fs::path& base, const fs::path&) {
                       EXPECT_EQ(namesIn(base), (std::set<std::string>{
                                                    "Checkpoint-", "Checkpoint-notauuid", checkpoint + ".bak",
                                                    "checkpoint-" + std::string(checkpointUuid), "Shared",
                                                    "unrelated.txt"}));
                     }},
        DeletionCase{"LinkedCheckpointStaysAndFails",
                     [](const fs::path& base, const fs::path& outside) {
                       placeFile(outside / "engine.tsv", "theirs");
                       fs::create_directory_symlink(outside, base / checkpoint);
                     },
                     InputDataError::invalidRecord,
                     [](const fs::path& base, const fs::path& outside) {
                       EXPECT_TRUE(fs::is_symlink(base / checkpoint));
                       EXPECT_EQ(contentOf(outside / "engine.tsv"), "theirs");
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SharedDataRemoval, PurgesTheArchiveFirstThenTheSharedEntries) {
  testing::TemporaryHome home;
  const fs::path folder = home.root() / "Quillix";
  for (std::string_view name : sharedEntries) placeFile(folder / name / "inner");
  placeFile(folder / "learning-runtime-v2.json", "kept");

  std::vector<fs::path> purged;
  EXPECT_THROW(removeSharedData(folder,
                                [&](const fs::path& root) {
                                  purged.push_back(root);
                                  throw std::runtime_error("purge failed");
                                }),
               std::runtime_error);
  EXPECT_EQ(purged, std::vector<fs::path>{folder});
  for (std::string_view name : sharedEntries) EXPECT_TRUE(present(folder / name)) << name;

  removeSharedData(folder, [&](const fs::path& root) { purged.push_back(root); });
  EXPECT_EQ(purged.size(), 2u);
  EXPECT_EQ(namesIn(folder), std::set<std::string>{"learning-runtime-v2.json"});
}

TEST(SharedDataRemoval, StopsAtALink) {
  testing::TemporaryHome home;
  const fs::path folder = home.root() / "Quillix";
  placeFile(folder / "personal-lexicon-v1.json");
  placeFile(home.root() / "target", "theirs");
  fs::create_symlink(home.root() / "target", folder / "learning-v1.json");
  placeFile(folder / "ClipboardOnce" / "receipt");
  EXPECT_FAILURE(removeSharedData(folder, [](const fs::path&) {}), InputDataError::invalidRecord);
  EXPECT_FALSE(present(folder / "personal-lexicon-v1.json"));
  EXPECT_TRUE(fs::is_symlink(folder / "learning-v1.json"));
  EXPECT_TRUE(present(folder / "ClipboardOnce" / "receipt"));
  EXPECT_EQ(contentOf(home.root() / "target"), "theirs");
}

}  // namespace
}  // namespace quillix::personal_data
