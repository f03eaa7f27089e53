#include "filter/mainland_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "nine_key/nine_path.h"
#include "testing/sha256_hex.h"

namespace quillix::mainland {
namespace {

std::string utf8Of(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

const char* readingsOf(std::string_view character) {
  for (const auto& row : modern_reading_characters) {
    if (utf8Of(static_cast<char32_t>(row.code_point)) == character) return row.readings;
  }
  return nullptr;
}

TEST(StandardCharacters, AreTheThreeLevelsOfTheList) {
  EXPECT_TRUE(std::is_sorted(standard_characters.begin(), standard_characters.end(),
                             [](const auto& a, const auto& b) { return a.code_point <= b.code_point; }));
  std::map<std::uint32_t, int> levels;
  std::map<std::string, int> blocks;
  for (const auto& row : standard_characters) {
    ++levels[row.level];
    const auto cp = row.code_point;
    ++blocks[cp >= 0x4E00 && cp <= 0x9FFF ? "unified"
             : cp >= 0x3400 && cp <= 0x4DBF ? "A"
             : cp >= 0x20000 && cp <= 0x2A6DF ? "B"
             : cp >= 0x2A700 && cp <= 0x2EBEF ? "C-F"
                                             : "other"];
  }
  EXPECT_EQ(levels, (std::map<std::uint32_t, int>{{1, 3500}, {2, 3000}, {3, 1605}}));
  EXPECT_EQ(blocks, (std::map<std::string, int>{{"unified", 7832}, {"A", 77}, {"B", 36}, {"C-F", 160}}));
}

TEST(ModernReadingCharacters, AreSortedStandardCharactersWithTonelessReadings) {
  ASSERT_FALSE(modern_reading_characters.empty());
  std::set<std::uint64_t> standard;
  for (const auto& row : standard_characters) standard.insert(row.code_point);
  std::uint64_t previous = 0;
  for (const auto& row : modern_reading_characters) {
    EXPECT_GT(row.code_point, previous);
    previous = row.code_point;
    EXPECT_TRUE(standard.contains(row.code_point)) << row.code_point;
    const std::string readings = row.readings;
    EXPECT_FALSE(readings.empty());
    // Lower-case letters only, words separated by single blanks.
    EXPECT_FALSE(pinyin::encode_nine(readings).empty()) << readings;
    EXPECT_EQ(readings.find("  "), std::string::npos) << readings;
    EXPECT_NE(readings.front(), ' ');
    EXPECT_NE(readings.back(), ' ');
  }
}

TEST(ModernReadingCharacters, HoldTheTellingRows) {
  const std::map<std::string, std::string> rows{
      {"乾", "qian"},      {"万", "mo wan"},       {"么", "ma me yao"}, {"乐", "le yue"}, {"会", "hui kuai"},
      {"参", "can cen shen"}, {"长", "chang zhang"}, {"于", "yu"},       {"余", "yu"},     {"丑", "chou"},
      {"国", "guo"},       {"东", "dong"},         {"书", "shu"},       {"疟", "nve yao"},
  };
  for (const auto& [character, readings] : rows) {
    const char* found = readingsOf(character);
    ASSERT_NE(found, nullptr) << character;
    EXPECT_EQ(std::string(found), readings) << character;
  }
  for (auto common : {"一", "人", "中", "的", "好"}) EXPECT_EQ(readingsOf(common), nullptr) << common;
}

TEST(StandardList, BundleFileIsTheListInTableOrderWithItsKnownDigest) {
  std::ifstream file(QUILLIX_RESOURCES_DIR "/charset/standard-8105.txt", std::ios::binary);
  ASSERT_TRUE(file.good());
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(quillix::testing::sha256Hex(bytes), standard_list_sha256);

  std::set<std::string> listed;
  std::istringstream lines(bytes);
  std::vector<std::string> order;
  for (std::string line; std::getline(lines, line);) order.push_back(line);
  ASSERT_EQ(order.size(), 8105u);
  EXPECT_EQ(order.front(), "一");
  EXPECT_EQ(order[1], "乙");
  listed.insert(order.begin(), order.end());
  std::set<std::string> table;
  for (const auto& row : standard_characters) table.insert(utf8Of(row.code_point));
  EXPECT_EQ(listed, table);
}

}  // namespace
}  // namespace quillix::mainland
