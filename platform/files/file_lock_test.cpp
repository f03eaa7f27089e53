#include "platform/files/file_lock.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>

#include "platform/files/file_error.h"
#include "testing/child_process.h"
#include "testing/expect_failure.h"
#include "testing/temporary_home.h"

namespace quillix::files {
namespace {

namespace fs = std::filesystem;

class FileLocks : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  fs::path path = home.root() / "identity.lock";
};

TEST_F(FileLocks, HeldByAnotherProcessGivesBusyAtOnce) {
  testing::ChildProcess child([this](testing::Channel& channel) {
    FileLock held = FileLock::tryAcquire(path);
    channel.write("L");
    channel.read(1);
    return 0;
  });
  ASSERT_EQ(child.channel().read(1), "L");
  auto started = std::chrono::steady_clock::now();
  EXPECT_FAILURE(FileLock::tryAcquire(path), FileError::busy);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  child.channel().write("R");
  EXPECT_EQ(child.wait(), 0);
  FileLock mine = FileLock::tryAcquire(path);
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(FileLocks, WaitingFormWaitsForTheHolder) {
  testing::ChildProcess child([this](testing::Channel& channel) {
    FileLock held = FileLock::tryAcquire(path);
    channel.write("L");
    channel.read(1);  // the test's end closes while it waits
    return 0;
  });
  ASSERT_EQ(child.channel().read(1), "L");
  child.closeInput();  // the child lets go once it sees the end
  FileLock mine = FileLock::acquire(path);
  EXPECT_EQ(child.wait(), 0);
}

TEST_F(FileLocks, TwoHoldersInOneProcessExcludeEachOther) {
  {
    FileLock first = FileLock::tryAcquire(path);
    EXPECT_FAILURE(FileLock::tryAcquire(path), FileError::busy);
  }
  FileLock again = FileLock::tryAcquire(path);
}

TEST_F(FileLocks, LockFileIsPrivateAndNeverALink) {
  { FileLock lock = FileLock::tryAcquire(path); }
  struct stat status {};
  ASSERT_EQ(::lstat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  fs::path link = home.root() / "link.lock";
  fs::create_symlink(path, link);
  EXPECT_FAILURE(FileLock::tryAcquire(link), FileError::busy);
  EXPECT_FAILURE(FileLock::acquire(link), FileError::busy);
  fs::create_symlink(home.root() / "dangling", home.root() / "dangling.lock");
  EXPECT_FAILURE(FileLock::tryAcquire(home.root() / "dangling.lock"), FileError::busy);
  EXPECT_FALSE(fs::exists(home.root() / "dangling"));
}

TEST_F(FileLocks, AFolderIsLockedItselfAndOnlyWhenReal) {
  const fs::path folder = home.root() / "Work";
  fs::create_directory(folder);
  {
    FileLock held = FileLock::tryAcquireFolder(folder);
    EXPECT_FAILURE(FileLock::tryAcquireFolder(folder), FileError::busy);
    EXPECT_TRUE(fs::is_empty(folder));
  }
  EXPECT_NO_THROW(FileLock::tryAcquireFolder(folder));
  fs::create_directory_symlink(folder, home.root() / "link");
  EXPECT_FAILURE(FileLock::tryAcquireFolder(home.root() / "link"), FileError::busy);
  EXPECT_FAILURE(FileLock::tryAcquireFolder(home.root() / "missing"), FileError::busy);

  const fs::path made = home.root() / "Made";
  {
    FileLock held = FileLock::createLockedFolder(made);
    EXPECT_FAILURE(FileLock::tryAcquireFolder(made), FileError::busy);
    struct stat status {};
    ASSERT_EQ(::lstat(made.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
  }
  EXPECT_NO_THROW(FileLock::tryAcquireFolder(made));
  for (const auto& entry : fs::directory_iterator(home.root())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".Made")) << entry.path();
  }
}

}  // namespace
}  // namespace quillix::files
