#include "platform/files/mapped_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/files/file_error.h"
#include "testing/expect_failure.h"
#include "testing/temporary_home.h"

namespace quillix::files {
namespace {

namespace fs = std::filesystem;

class MappedFileTest : public ::testing::Test {
 protected:
  fs::path place(const char* name, std::string_view content) {
    fs::path path = home.root() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  testing::TemporaryHome home;
};

TEST_F(MappedFileTest, MapsTheBytesAndKeepsThemWhenMoved) {
  MappedFile file(place("f", "QX9 bytes"), 4);  // the cap binds only the fallback
  EXPECT_TRUE(file.isMapped());
  MappedFile moved(std::move(file));
  EXPECT_EQ(Bytes(moved.bytes().begin(), moved.bytes().end()), bytesOf("QX9 bytes"));
  MappedFile assigned(place("g", "other"), 16);
  assigned = std::move(moved);
  EXPECT_EQ(Bytes(assigned.bytes().begin(), assigned.bytes().end()), bytesOf("QX9 bytes"));
}

TEST_F(MappedFileTest, AnEmptyFileIsReadAsNoBytes) {
  MappedFile file(place("empty", ""), 16);
  EXPECT_FALSE(file.isMapped());
  EXPECT_TRUE(file.bytes().empty());
}

TEST_F(MappedFileTest, RefusesWhatIsNoRegularFile) {
  EXPECT_FAILURE(MappedFile(home.root() / "missing", 16), FileError::notFound);
  EXPECT_FAILURE(MappedFile(home.root(), 16), FileError::notRegularFile);
}

}  // namespace
}  // namespace quillix::files
