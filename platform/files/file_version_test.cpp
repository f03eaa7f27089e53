#include "platform/files/file_version.h"

#include <gtest/gtest.h>

#include "platform/files/file_io.h"
#include "testing/temporary_home.h"

namespace quillix::files {
namespace {

namespace fs = std::filesystem;

TEST(FileVersions, TellAChangedFileApart) {
  testing::TemporaryHome home;
  fs::path path = home.root() / "learning-v1.json";
  EXPECT_FALSE(versionOf(path).exists);
  EXPECT_EQ(versionOf(path), FileVersion{});

  writeAtomically(path, bytesOf("one"));
  FileVersion first = versionOf(path);
  EXPECT_TRUE(first.exists);
  EXPECT_TRUE(first.regularFile);
  EXPECT_EQ(first.size, 3u);
  EXPECT_EQ(versionOf(path), first);

  writeAtomically(path, bytesOf("two"));  // same size, but a new file
  EXPECT_NE(versionOf(path), first);
}

TEST(FileVersions, DescribeALinkNotItsTarget) {
  testing::TemporaryHome home;
  writeAtomically(home.root() / "target", bytesOf("a longer content"));
  fs::create_symlink(home.root() / "target", home.root() / "link");
  FileVersion link = versionOf(home.root() / "link");
  EXPECT_TRUE(link.exists);
  EXPECT_FALSE(link.regularFile);
  EXPECT_FALSE(versionOf(home.root()).regularFile);
  EXPECT_NE(link.inode, versionOf(home.root() / "target").inode);
  EXPECT_TRUE(versionOf(home.root() / "link" / "below").exists == false);
}

}  // namespace
}  // namespace quillix::files
