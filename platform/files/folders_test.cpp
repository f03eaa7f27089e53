#include "platform/files/folders.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/files/file_error.h"
#include "testing/expect_failure.h"
#include "testing/temporary_home.h"

namespace quillix::files {
namespace {

namespace fs = std::filesystem;

unsigned modeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

class Folders : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  fs::path root = home.root();
};

TEST_F(Folders, CreatesMissingParentsPrivate) {
  mode_t previous = ::umask(0);
  createPrivateFolder(root / "a" / "b" / "c");
  ::umask(previous);
  EXPECT_EQ(modeOf(root / "a"), 0700u);
  EXPECT_EQ(modeOf(root / "a" / "b"), 0700u);
  EXPECT_EQ(modeOf(root / "a" / "b" / "c"), 0700u);
  EXPECT_NE(modeOf(root), 0u);  // an existing parent keeps its mode
  createPrivateFolder(root / "a" / "b" / "c");  // again: nothing to do
}

TEST_F(Folders, ForcesAnExistingFolderTo0700) {
  fs::create_directory(root / "open");
  fs::permissions(root / "open", fs::perms::all);
  createPrivateFolder(root / "open");
  EXPECT_EQ(modeOf(root / "open"), 0700u);
}

TEST_F(Folders, RefusesALinkOrAFileInThePlaceOfTheFolder) {
  fs::create_directory(root / "target");
  fs::permissions(root / "target", fs::perms::all);
  fs::create_directory_symlink(root / "target", root / "link");
  EXPECT_FAILURE(createPrivateFolder(root / "link"), FileError::symbolicLink);
  EXPECT_FAILURE(createPrivateFolder(root / "link" / ""), FileError::symbolicLink);  // "link/"
  EXPECT_EQ(modeOf(root / "target"), 0777u);
  std::ofstream(root / "file") << "x";
  EXPECT_FAILURE(createPrivateFolder(root / "file"), FileError::notRegularFile);
  EXPECT_FAILURE(createPrivateFolder(root / "file" / "below"), FileError::ioFailure);
}

TEST_F(Folders, RemoveNeverFollowsLinks) {
  fs::create_directories(root / "outside" / "deep");
  std::ofstream(root / "outside" / "deep" / "keep") << "keep";
  fs::create_directories(root / "tree" / "sub");
  std::ofstream(root / "tree" / "sub" / "file") << "x";
  fs::create_directory_symlink(root / "outside", root / "tree" / "sub" / "folder-link");
  fs::create_symlink(root / "outside" / "deep" / "keep", root / "tree" / "file-link");

  EXPECT_TRUE(removeItem(root / "tree"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "tree")));
  EXPECT_TRUE(fs::exists(root / "outside" / "deep" / "keep"));

  fs::create_directory_symlink(root / "outside", root / "top-link");
  EXPECT_TRUE(removeItem(root / "top-link" / ""));  // "top-link/" still names the link
  EXPECT_TRUE(fs::exists(root / "outside" / "deep" / "keep"));
  fs::create_directory_symlink(root / "outside", root / "top-link");
  EXPECT_TRUE(removeItem(root / "top-link"));
  EXPECT_TRUE(fs::exists(root / "outside" / "deep" / "keep"));
  EXPECT_FALSE(removeItem(root / "top-link"));
  EXPECT_TRUE(removeItem(root / "outside" / "deep" / "keep"));
  EXPECT_FALSE(fs::exists(root / "outside" / "deep" / "keep"));
}

TEST_F(Folders, MakingATreePrivateChangesNothingThroughALink) {
  fs::create_directories(root / "tree" / "deep");
  std::ofstream(root / "tree" / "deep" / "words") << "x";
  std::ofstream(root / "outside") << "y";
  fs::create_symlink(root / "outside", root / "tree" / "link");
  fs::create_directory(root / "elsewhere");
  fs::create_directory_symlink(root / "elsewhere", root / "tree" / "folder-link");
  for (const char* path : {"tree", "tree/deep", "elsewhere"}) fs::permissions(root / path, fs::perms(0755));
  for (const char* path : {"tree/deep/words", "outside"}) fs::permissions(root / path, fs::perms(0644));

  makeTreePrivate(root / "tree");
  EXPECT_EQ(modeOf(root / "tree"), 0700u);
  EXPECT_EQ(modeOf(root / "tree" / "deep"), 0700u);
  EXPECT_EQ(modeOf(root / "tree" / "deep" / "words"), 0600u);
  EXPECT_EQ(modeOf(root / "outside"), 0644u);
  EXPECT_EQ(modeOf(root / "elsewhere"), 0755u);
  EXPECT_NO_THROW(makeTreePrivate(root / "missing"));
}

}  // namespace
}  // namespace quillix::files
