#include "app/coordination/local_learning_coordinator.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

#include "app/coordination/personal_lexicon_location.h"
#include "kit/learning/publication/snapshot_store_error.h"
#include "platform/files/file_error.h"
#include "platform/files/file_lock.h"
#include "testing/child_process.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using testing::modeOf;

class AuthorityLock : public ::testing::Test {
 protected:
  // True when nobody holds the lock of `base` any more.
  bool released() {
    try {
      files::FileLock::tryAcquire(base / "learning-authority-v2.lock");
      return true;
    } catch (const Failure<files::FileError>&) {
      return false;
    }
  }

  testing::TemporaryHome home;
  fs::path base = home.root() / "data" / "Quillix";
};

TEST(LearningFolders, FollowTheDataHomeAndTouchNothing) {
  testing::TemporaryHome home;
  const fs::path support = home.root() / "xdg-XDG_DATA_HOME";
  EXPECT_EQ(PersonalLexiconLocation::directory(), support / "Quillix");
  EXPECT_EQ(LocalLearningCoordinator::sharedDirectory(), support / "Quillix" / "Shared");
  EXPECT_FALSE(fs::exists(support / "Quillix"));
}

TEST(LearningFolders, ReadTheBundlesSyllablesOrNone) {
  testing::TemporaryHome home;
  EXPECT_TRUE(PersonalLexiconLocation::syllables(home.root()).empty());
  std::string list = "ni\nzhuang\n";
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'l'; ++b) list += std::string{'q', a, b} + "\n";
  }
  testing::placeFile(home.root() / "semantic" / "pinyin-syllables.txt", list);
  const std::set<std::string> syllables = PersonalLexiconLocation::syllables(home.root());
  EXPECT_EQ(syllables.size(), 2u + 26 * 12);
  EXPECT_TRUE(syllables.contains("ni"));
  EXPECT_TRUE(syllables.contains("zhuang"));
  testing::placeFile(home.root() / "semantic" / "pinyin-syllables.txt", "ni\nNI\n");
  EXPECT_TRUE(PersonalLexiconLocation::syllables(home.root()).empty());
}

TEST_F(AuthorityLock, RunsTheBodyUnderTheLockInAPrivateFolder) {
  mode_t previous = ::umask(022);
  bool ran = false;
  LocalLearningCoordinator::withAuthorityLock(base, false, [&] {
    ran = true;
    EXPECT_FALSE(released());
  });
  ::umask(previous);
  EXPECT_TRUE(ran);
  EXPECT_EQ(modeOf(base), 0700u);
  EXPECT_EQ(modeOf(base.parent_path()), 0700u);
  EXPECT_EQ(modeOf(base / "learning-authority-v2.lock"), 0600u);
  EXPECT_TRUE(released());
}

TEST_F(AuthorityLock, ReleasesTheLockWhenTheBodyThrows) {
  EXPECT_THROW(LocalLearningCoordinator::withAuthorityLock(base, true, [] { throw std::runtime_error("body"); }),
               std::runtime_error);
  EXPECT_TRUE(released());
}

TEST_F(AuthorityLock, HeldInThisProcessIsRefusedWithoutWaiting) {
  LocalLearningCoordinator::withAuthorityLock(base, false, [&] {
    EXPECT_FAILURE(LocalLearningCoordinator::withAuthorityLock(base, false, [] { ADD_FAILURE(); }),
                   SnapshotStoreError::busy);
  });
}

TEST_F(AuthorityLock, HeldByAnotherProcess) {
  fs::create_directories(base);
  const fs::path released = home.root() / "released";
  testing::ChildProcess holder([&](testing::Channel& channel) {
    files::FileLock held = files::FileLock::tryAcquire(base / "learning-authority-v2.lock");
    channel.write("L");
    channel.read(1);  // until the test closes its end
    std::ofstream(released) << "x";
    return 0;
  });
  ASSERT_EQ(holder.channel().read(1), "L");

  auto started = std::chrono::steady_clock::now();
  EXPECT_FAILURE(LocalLearningCoordinator::withAuthorityLock(base, false, [] { ADD_FAILURE(); }),
                 SnapshotStoreError::busy);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));

  holder.closeInput();
  bool ran = false;
  LocalLearningCoordinator::withAuthorityLock(base, true, [&] {
    ran = true;
    EXPECT_TRUE(fs::exists(released));  // only after the holder let go
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(holder.wait(), 0);
}

TEST_F(AuthorityLock, NeverThroughALink) {
  fs::create_directories(base);
  fs::create_symlink(home.root() / "elsewhere.lock", base / "learning-authority-v2.lock");
  EXPECT_FAILURE(LocalLearningCoordinator::withAuthorityLock(base, true, [] { ADD_FAILURE(); }),
                 SnapshotStoreError::busy);
  EXPECT_FALSE(fs::exists(home.root() / "elsewhere.lock"));

  fs::create_directory(home.root() / "target");
  fs::create_directory_symlink(home.root() / "target", home.root() / "linked");
  EXPECT_FAILURE(LocalLearningCoordinator::withAuthorityLock(home.root() / "linked", true, [] { ADD_FAILURE(); }),
                 files::FileError::symbolicLink);
  EXPECT_TRUE(fs::is_empty(home.root() / "target"));
}

}  // namespace
}  // namespace quillix
