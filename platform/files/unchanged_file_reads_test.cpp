#include "platform/files/unchanged_file_reads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>

#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "testing/temporary_home.h"

namespace quillix::files {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> textRead(const fs::path& path) {
  const auto content = readUnlessUnchanged(path, 64);
  if (!content) return std::nullopt;
  return textOf(*content);
}

// Writes in place, keeping the file's inode and size.
void overwrite(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

// Last changed long before the reads.
void settle(const fs::path& path) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

TEST(UnchangedFileReads, GiveTheSameContentWhileASettledFileIsUnchanged) {
  testing::TemporaryHome home;
  const auto path = home.root() / "epoch.txt";
  writeAtomically(path, bytesOf("one"));
  settle(path);
  const auto first = readUnlessUnchanged(path, 64);
  EXPECT_EQ(readUnlessUnchanged(path, 64), first);
  EXPECT_EQ(textOf(*first), "one");
}

TEST(UnchangedFileReads, SeeEveryChange) {
  const struct {
    const char* name;
    void (*change)(const fs::path&);
    const char* expected;
  } cases[] = {
      {"replaced whole", [](const fs::path& path) { writeAtomically(path, bytesOf("two")); }, "two"},
      // Same inode and size, within the time stamp's resolution of the read.
      {"rewritten in place at once", [](const fs::path& path) { overwrite(path, "two"); }, "two"},
      // Nothing tells it from outside: the read came too soon after the
      // file's last change to trust its time.
      {"rewritten in place, its time kept",
       [](const fs::path& path) {
         const auto time = fs::last_write_time(path);
         overwrite(path, "six");
         fs::last_write_time(path, time);
       },
       "six"},
      {"removed", [](const fs::path& path) { fs::remove(path); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TemporaryHome home;
    const auto path = home.root() / "epoch.txt";
    writeAtomically(path, bytesOf("one"));
    ASSERT_EQ(textRead(path), "one");
    c.change(path);
    EXPECT_EQ(textRead(path), c.expected ? std::optional<std::string>(c.expected) : std::nullopt);
  }
}

TEST(UnchangedFileReads, RefuseALinkAndKeepTheCap) {
  testing::TemporaryHome home;
  const auto target = home.root() / "target";
  const auto link = home.root() / "link";
  writeAtomically(target, bytesOf("one"));
  settle(target);
  fs::create_symlink(target, link);
  for (int read = 0; read < 2; ++read) {
    try {
      readUnlessUnchanged(link, 64);
      ADD_FAILURE() << "a link was read through";
    } catch (const Failure<FileError>& failure) {
      EXPECT_EQ(failure.error(), FileError::symbolicLink);
    }
  }

  writeAtomically(target, bytesOf("longer than four"));
  EXPECT_THROW(readUnlessUnchanged(target, 4), Failure<FileError>);
  EXPECT_EQ(textRead(target), "longer than four");
}

}  // namespace
}  // namespace quillix::files
