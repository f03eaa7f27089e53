#include "platform/files/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "platform/files/file_error.h"
#include "testing/child_process.h"
#include "testing/expect_failure.h"
#include "testing/temporary_home.h"

namespace quillix::files {
namespace {

namespace fs = std::filesystem;

class FileIo : public ::testing::Test {
 protected:
  FileIo() { fs::create_directory(root); }
  void place(const fs::path& path, std::string_view content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  unsigned modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
  }
  std::size_t entriesIn(const fs::path& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
  }
  std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }
  // A writer of `path` killed in the middle of writing its temporary.
  void killWriterHalfWay(const fs::path& path) {
    testing::ChildProcess writer([&](testing::Channel&) {
      testing::dieWhenAFileGrowsPast(4096);
      writeAtomically(path, Bytes(64 * 1024, 'x'));
      return 0;
    });
    ASSERT_EQ(writer.wait(), -1);
  }

  testing::TemporaryHome home;
  fs::path root = home.root() / "data";
};

TEST_F(FileIo, ReadHonoursTheCapExactly) {
  place(root / "f", "12345");
  EXPECT_EQ(read(root / "f", 5), bytesOf("12345"));
  EXPECT_FAILURE(read(root / "f", 4), FileError::oversized);
  EXPECT_EQ(read(root / "f", SIZE_MAX), bytesOf("12345"));
  place(root / "empty", "");
  EXPECT_EQ(read(root / "empty", 0), Bytes{});
}

TEST_F(FileIo, ReadNeverTrustsTheReportedSize) {
  // A sparse file reports a gigabyte; the reader stops after cap + 1 bytes.
  fs::path sparse = root / "sparse";
  place(sparse, "");
  fs::resize_file(sparse, std::uintmax_t(1) << 30);
  EXPECT_FAILURE(read(sparse, 16), FileError::oversized);
  // Kernel files report no size at all but have content.
  EXPECT_FALSE(read("/proc/self/status", 1 << 20).empty());
}

TEST_F(FileIo, ReadRefusesWhatIsNoRegularFile) {
  EXPECT_FAILURE(read(root / "missing", 10), FileError::notFound);
  EXPECT_FAILURE(read(root / "missing" / "below", 10), FileError::notFound);
  EXPECT_FAILURE(read(root, 10), FileError::notRegularFile);
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
  EXPECT_FAILURE(read(root / "pipe", 10), FileError::notRegularFile);
  EXPECT_FAILURE(read("/dev/zero", 10), FileError::notRegularFile);
}

TEST_F(FileIo, ReadRefusesOnlyALinkAtThePathItself) {
  place(root / "target", "secret");
  fs::create_symlink(root / "target", root / "link");
  EXPECT_FAILURE(read(root / "link", 10), FileError::symbolicLink);
  fs::create_symlink(root / "gone", root / "dangling");
  EXPECT_FAILURE(read(root / "dangling", 10), FileError::symbolicLink);
  // A link in a parent folder is the caller's choice of place, not refused.
  fs::create_directory(root / "real");
  place(root / "real" / "f", "abc");
  fs::create_directory_symlink(root / "real", root / "via");
  EXPECT_EQ(read(root / "via" / "f", 3), bytesOf("abc"));
}

TEST_F(FileIo, ReadingProvidedDataFollowsALinkUnderTheSameRules) {
  place(root / "target", "secret");
  fs::create_symlink(root / "target", root / "link");
  EXPECT_EQ(readFollowingLinks(root / "link", 6), bytesOf("secret"));
  EXPECT_FAILURE(readFollowingLinks(root / "link", 5), FileError::oversized);
  EXPECT_FAILURE(readFollowingLinks(root / "missing", 5), FileError::notFound);
  EXPECT_FAILURE(readFollowingLinks(root, 5), FileError::notRegularFile);
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
  fs::create_symlink(root / "pipe", root / "to-pipe");
  EXPECT_FAILURE(readFollowingLinks(root / "to-pipe", 5), FileError::notRegularFile);
}

TEST_F(FileIo, AtomicWriteIsPrivateAndLeavesNothingBehind) {
  fs::path target = root / "state.json";
  mode_t previous = ::umask(0);
  writeAtomically(target, bytesOf("first"));
  ::umask(previous);
  EXPECT_EQ(modeOf(target), 0600u);
  writeAtomically(target, bytesOf("second"));
  EXPECT_EQ(read(target, 100), bytesOf("second"));
  EXPECT_EQ(entriesIn(root), 1u);  // no temporary left
}

TEST_F(FileIo, AtomicWriteReplacesASymbolicLinkInsteadOfFollowingIt) {
  place(root / "elsewhere", "untouched");
  fs::create_symlink(root / "elsewhere", root / "link");
  writeAtomically(root / "link", bytesOf("new"));
  EXPECT_FALSE(fs::is_symlink(root / "link"));
  EXPECT_EQ(read(root / "link", 100), bytesOf("new"));
  EXPECT_EQ(read(root / "elsewhere", 100), bytesOf("untouched"));
}

TEST_F(FileIo, FailedAtomicWriteKeepsTheOldStateAndNoTemporary) {
  fs::create_directory(root / "folder");
  place(root / "folder" / "inside", "kept");
  EXPECT_FAILURE(writeAtomically(root / "folder", bytesOf("x")), FileError::ioFailure);
  EXPECT_EQ(read(root / "folder" / "inside", 100), bytesOf("kept"));
  EXPECT_EQ(entriesIn(root), 1u);
  EXPECT_FAILURE(writeAtomically(root / "absent" / "f", bytesOf("x")), FileError::notFound);
}

TEST_F(FileIo, TemporariesOfKilledWritersGoWithTheNextWrite) {
  place(root / "state", "old");
  for (const char* target : {"state", "state", "other"}) {
    killWriterHalfWay(root / target);
    // Each writer cleared the one killed before it; its own is left.
    EXPECT_EQ(entriesIn(root), 2u);
  }
  EXPECT_EQ(read(root / "state", 100), bytesOf("old"));
  writeAtomically(root / "third", bytesOf("new"));
  EXPECT_EQ(namesIn(root), (std::set<std::string>{"state", "third"}));
  EXPECT_EQ(modeOf(root / "third"), 0600u);
}

TEST_F(FileIo, OnlyTemporariesWhoseWriterIsGoneAreRemoved) {
  const std::set<std::string> kept = {
      ".state.tmp-1-0123456789abcdef",                                    // a writer that still runs
      ".state.tmp-" + std::to_string(::getpid()) + "-0123456789abcdef",  // this process's own writes
      ".state.tmp-0123456789abcdef",                                      // no writer named
      ".state.tmp-2147483646-0123456789ABCDEF",                           // not a name of ours
      "state.tmp-2147483646-0123456789abcdef",
      ".state.tmp-2147483646-0123456789abcde",
  };
  for (const auto& name : kept) place(root / name, "x");
  // Above the largest process id Linux hands out: that writer is gone.
  place(root / ".state.tmp-2147483646-0123456789abcdef", "x");
  writeAtomically(root / "state", bytesOf("new"));
  std::set<std::string> expected = kept;
  expected.insert("state");
  EXPECT_EQ(namesIn(root), expected);
}

TEST_F(FileIo, RemovingTheTemporariesOfOneTargetLeavesOthers) {
  place(root / ".state.tmp-1-0123456789abcdef", "x");
  place(root / ".state.tmp-2147483646-0123456789abcdef", "x");
  place(root / ".other.tmp-1-0123456789abcdef", "x");
  place(root / "state", "x");
  removeTemporariesOf(root / "state");
  EXPECT_EQ(namesIn(root), (std::set<std::string>{".other.tmp-1-0123456789abcdef", "state"}));
}

TEST_F(FileIo, ReadersInAnotherProcessNeverSeeAPartialFile) {
  fs::path target = root / "shared";
  const Bytes a(256 * 1024, 'a');
  const Bytes b(300 * 1024, 'b');
  writeAtomically(target, a);
  testing::ChildProcess writer([&](testing::Channel& channel) {
    channel.write("!");
    for (int i = 0; i < 300; ++i) writeAtomically(target, i % 2 ? a : b);
    return 0;
  });
  ASSERT_EQ(writer.channel().read(1), "!");
  for (int i = 0; i < 300; ++i) {
    Bytes seen = read(target, 1 << 20);
    ASSERT_TRUE(seen == a || seen == b) << "partial file of " << seen.size() << " bytes";
  }
  EXPECT_EQ(writer.wait(), 0);
}

}  // namespace
}  // namespace quillix::files
