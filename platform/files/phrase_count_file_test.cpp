#include "platform/files/phrase_count_file.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/files_on_disk.h"
#include "testing/temporary_home.h"

namespace quillix::files {
namespace {

using testing::placeFile;
using testing::TemporaryHome;

constexpr std::size_t limit = 1024 * 1024;

// Lines sorted by their bytes, as the shipped list is.
constexpr const char* sortedList =
    "一\t7\n"
    "乱码\t12a\n"
    "你们\t9\r\n"
    "你好\t12345\n"
    "大\t\n"
    "好\t18446744073709551509\n"
    "好人\t18446744073709551510\n"
    "没有制表符\n"
    "龙\t42";

std::unique_ptr<PhraseCountFile> countsOf(const TemporaryHome& home, std::string_view content) {
  const auto file = home.root() / "counts.txt";
  placeFile(file, content);
  return PhraseCountFile::open(file, limit);
}

TEST(PhraseCountFile, CountsAreTheDigitsAfterTheTabAndAnythingUnreadableIsZero) {
  TemporaryHome home;
  auto counts = countsOf(home, sortedList);
  ASSERT_TRUE(counts);
  const struct {
    const char* text;
    std::uint64_t frequency;
  } cases[] = {
      {"你好", 12345},
      {"你们", 9},  // a carriage return before the line feed
      {"一", 7},    // the first line
      {"龙", 42},  // the last line, without a line feed
      {"好", 18446744073709551509ULL},  // the largest that reads
      {"好人", 0},  // could pass 64 bits
      {"乱码", 0},  // a letter among the digits
      {"大", 0},    // nothing after the tab
      {"没有制表符", 0},
      {"缺失", 0},
      {"你", 0},  // a prefix of listed phrases
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(counts->count(c.text), c.frequency);
  }
}

TEST(PhraseCountFile, EveryLineOfALongListIsFoundByItsSearch) {
  std::string list;
  for (int i = 1000; i < 3000; ++i) list += "w" + std::to_string(i) + "\t" + std::to_string(i * 3) + "\n";
  TemporaryHome home;
  auto counts = countsOf(home, list);
  ASSERT_TRUE(counts);
  for (int i = 1000; i < 3000; i += 7) EXPECT_EQ(counts->count("w" + std::to_string(i)), i * 3u) << i;
  EXPECT_EQ(counts->count("w0999"), 0u);
  EXPECT_EQ(counts->count("x"), 0u);
}

TEST(PhraseCountFile, AMissingEmptyOrOversizedFileOpensAsNone) {
  TemporaryHome home;
  EXPECT_FALSE(PhraseCountFile::open(home.root() / "absent.txt", limit));
  EXPECT_FALSE(countsOf(home, ""));
  EXPECT_FALSE(countsOf(home, std::string(limit + 1, 'a')));
  EXPECT_TRUE(countsOf(home, std::string(limit, 'a')));
  EXPECT_FALSE(PhraseCountFile::open(home.root(), limit));
}

}  // namespace
}  // namespace quillix::files
