#include "platform/files/store_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/files/file_error.h"
#include "platform/files/unique_fd.h"
#include "testing/child_process.h"
#include "testing/expect_failure.h"
#include "testing/temporary_home.h"

namespace quillix::files {
namespace {

namespace fs = std::filesystem;

unsigned modeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

class StoreFile : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  fs::path file = home.root() / "store.sqlite";
};

TEST_F(StoreFile, AMissingFileIsMadePrivateOnlyWhenAsked) {
  preparePrivateStoreFile(file, false);
  EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
  preparePrivateStoreFile(file, true);
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(StoreFile, WhatIsNoRegularFileIsRefusedUnopened) {
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  for (bool create : {true, false}) EXPECT_FAILURE(preparePrivateStoreFile(file, create), FileError::notRegularFile);
  fs::remove(file);
  fs::create_directory(home.root() / "folder");
  EXPECT_FAILURE(preparePrivateStoreFile(home.root() / "folder", true), FileError::notRegularFile);

  const fs::path target = home.root() / "target";
  { UniqueFd made(::open(target.c_str(), O_WRONLY | O_CREAT, 0644)); }
  fs::create_symlink(target, file);
  for (bool create : {true, false}) EXPECT_FAILURE(preparePrivateStoreFile(file, create), FileError::symbolicLink);
  EXPECT_EQ(modeOf(target), 0644u);
  fs::remove(file);
  fs::create_symlink(home.root() / "nowhere", file);
  EXPECT_FAILURE(preparePrivateStoreFile(file, true), FileError::symbolicLink);
  EXPECT_FALSE(fs::exists(home.root() / "nowhere"));
}

// What a database library relies on: the record lock this process holds on
// the file survives setting its mode.
TEST_F(StoreFile, SettingTheModeKeepsThisProcesssLocks) {
  UniqueFd held(::open(file.c_str(), O_RDWR | O_CREAT, 0644));
  ASSERT_EQ(::fchmod(held.get(), 0644), 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(held.get(), F_SETLK, &lock), 0);

  preparePrivateStoreFile(file, true);
  EXPECT_EQ(modeOf(file), 0600u);
  testing::ChildProcess probe([&](testing::Channel&) {
    UniqueFd fd(::open(file.c_str(), O_RDWR));
    struct flock asked {};
    asked.l_type = F_WRLCK;
    asked.l_whence = SEEK_SET;
    return ::fcntl(fd.get(), F_GETLK, &asked) == 0 && asked.l_type == F_WRLCK ? 0 : 1;
  });
  EXPECT_EQ(probe.wait(), 0) << "the lock was dropped";
}

}  // namespace
}  // namespace quillix::files
