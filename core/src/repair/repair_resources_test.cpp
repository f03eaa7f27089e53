#include "repair/repair_resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "quillix/bridge.h"
#include "testing/temporary_home.h"

namespace quillix::bridge {
namespace {

// n distinct syllable-like lines of lower-case letters.
std::string syllableLines(std::size_t n) {
  std::string lines;
  for (std::size_t i = 0; i < n; ++i) {
    lines += static_cast<char>('a' + i / 26 % 26);
    lines += static_cast<char>('a' + i % 26);
    lines += '\n';
  }
  return lines;
}

class RepairResourcesLoading : public ::testing::Test {
 protected:
  void TearDown() override { qx_finalize(); }

  // A shared folder "parent/Rime" with optional syllable files in the
  // parent's and its own semantic folder and an optional essay.txt.
  std::string folder(const std::string& parentList, const std::string& ownList, const std::string& essay = "") {
    const auto parent = home_.root() / ("parent" + std::to_string(++made_));
    const auto directory = parent / "Rime";
    std::filesystem::create_directories(directory);
    const auto write = [](const std::filesystem::path& file, const std::string& content) {
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary) << content;
    };
    if (!parentList.empty()) write(parent / "semantic" / "pinyin-syllables.txt", parentList);
    if (!ownList.empty()) write(directory / "semantic" / "pinyin-syllables.txt", ownList);
    if (!essay.empty()) write(directory / "essay.txt", essay);
    return directory.string();
  }

  std::size_t loadedSyllables() const {
    const auto resources = currentRepairResources();
    return resources != nullptr ? resources->corrector.syllables().size() : 0;
  }

  quillix::testing::TemporaryHome home_;
  int made_ = 0;
};

TEST_F(RepairResourcesLoading, RefusesMissingDirectoriesWithoutLoading) {
  EXPECT_EQ(qx_prepare_repair_resources(nullptr), 0);
  EXPECT_EQ(qx_prepare_repair_resources(""), 0);
  EXPECT_EQ(qx_prepare_repair_resources(std::string(32769, 'a').c_str()), 0);
  EXPECT_EQ(currentRepairResources(), nullptr);
}

TEST_F(RepairResourcesLoading, SyllableFilesAreTakenOnlyWhole) {
  struct Case {
    const char* name;
    std::string parent;
    std::string own;
    std::size_t loaded;
  };
  const std::string good = syllableLines(300);
  const std::vector<Case> cases{
      {"300 lines", good, "", 300},
      {"600 lines", syllableLines(600), "", 600},
      {"299 lines", syllableLines(299), "", 0},
      {"601 lines", syllableLines(601), "", 0},
      {"a repeated line counts once", good + "aa\n", "", 300},
      {"carriage returns and empty lines", "\r\n\n" + good + "\r\n", "", 300},
      {"a 9-letter line", good + "zhuangzha\n", "", 0},
      {"an upper-case line", good + "Ai\n", "", 0},
      {"a line with a digit", good + "a1\n", "", 0},
      {"the parent's refused, the own taken", good + "Ai\n", syllableLines(400), 400},
      {"the parent's first", syllableLines(350), syllableLines(400), 350},
      {"past 800 reading stops", syllableLines(900), "", 0},
      {"no file at all", "", "", 0},
  };
  for (const auto& c : cases) {
    const auto directory = folder(c.parent, c.own);
    EXPECT_EQ(qx_prepare_repair_resources(directory.c_str()), c.loaded > 0 ? 1 : 0) << c.name;
    EXPECT_EQ(loadedSyllables(), c.loaded) << c.name;
    ASSERT_NE(currentRepairResources(), nullptr) << c.name;  // published even when empty
    EXPECT_EQ(currentRepairResources()->directory, directory) << c.name;
  }
}

TEST_F(RepairResourcesLoading, CommonTextsKeepTheirLargestWeightFromFiveHundredOn) {
  const std::string essay =
      "轻\t499\n"
      "重\t500\n"
      "升\t500\n升\t800\n升\t600\n"
      + std::string(65, 'x') + "\t9000\n"
      + std::string(64, 'y') + "\t9000\n"
      "无制表符 9000\n"
      "\t9000\n"
      "空\t\n"
      "负\t-900\n"
      "正\t+900\n"
      "前导\t   700 尾\n"
      "两个\t制表\t900\r\n"
      "大\t18446744073709551615\n"
      "溢出\t18446744073709551616\n";
  const auto directory = folder(syllableLines(300), "", essay);
  ASSERT_EQ(qx_prepare_repair_resources(directory.c_str()), 1);
  const auto& f = currentRepairResources()->frequencies;
  const std::map<std::string, std::uint64_t> expected{
      {"重", 500},
      {"升", 800},
      {std::string(64, 'y'), 9000},
      {"前导", 700},
      {"两个\t制表", 900},
      {"大", 18446744073709551615ull},
  };
  using Table = std::map<std::string, std::uint64_t>;
  EXPECT_EQ(Table(f.begin(), f.end()), expected);
}

TEST_F(RepairResourcesLoading, ADirectoryIsReadOnceUntilTheBridgeShutsDown) {
  const auto directory = folder(syllableLines(300), "", "重\t500\n");
  ASSERT_EQ(qx_prepare_repair_resources(directory.c_str()), 1);
  const auto first = currentRepairResources();
  std::ofstream(std::filesystem::path(directory).parent_path() / "semantic" / "pinyin-syllables.txt") << "Bad\n";
  EXPECT_EQ(qx_prepare_repair_resources(directory.c_str()), 1);
  EXPECT_EQ(currentRepairResources(), first);
  qx_finalize();
  EXPECT_EQ(currentRepairResources(), nullptr);
  EXPECT_EQ(qx_prepare_repair_resources(directory.c_str()), 0);
  // A reader that held the old resources still has them.
  EXPECT_EQ(first->corrector.syllables().size(), 300u);
}

// Readers and builders on two threads; the thread sanitizer configuration runs these.
using RepairThreads = RepairResourcesLoading;

TEST_F(RepairThreads, ReadersKeepWhatTheyLoadedWhileBuildersReplaceIt) {
  const auto small = folder(syllableLines(300), "");
  const auto large = folder(syllableLines(400), "");
  std::thread builder([&] {
    for (int i = 0; i < 20; ++i) {
      qx_prepare_repair_resources(small.c_str());
      qx_prepare_repair_resources(large.c_str());
    }
  });
  for (int i = 0; i < 2000; ++i) {
    const auto resources = currentRepairResources();
    if (resources == nullptr) continue;
    const auto count = resources->corrector.syllables().size();
    EXPECT_EQ(count, resources->directory == small ? 300u : 400u);
    EXPECT_TRUE(resources->corrector.valid_spelling("aaab"));  // aa + ab, in both lists
  }
  builder.join();
  EXPECT_EQ(currentRepairResources()->directory, large);
}

TEST(BundleSyllableList, PassesTheChecksOfBothItsReaders) {
  const auto file = std::filesystem::path(QUILLIX_RESOURCES_DIR) / "semantic" / "pinyin-syllables.txt";
  std::ifstream in(file, std::ios::binary);
  const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_LE(content.size(), 8192u);
  EXPECT_EQ(content.find('\r'), std::string::npos);
  ASSERT_FALSE(content.empty());
  EXPECT_EQ(content.back(), '\n');
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < content.size();) {
    const std::size_t end = content.find('\n', start);
    lines.push_back(content.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_GE(lines.size(), 300u);
  EXPECT_LE(lines.size(), 600u);
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
  EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end());
  for (const auto& line : lines) {
    EXPECT_TRUE(line.size() >= 1 && line.size() <= 8) << line;
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c >= 'a' && c <= 'z'; })) << line;
  }
  EXPECT_EQ(qx_prepare_repair_resources((std::string(QUILLIX_RESOURCES_DIR) + "/Rime").c_str()), 1);
  EXPECT_EQ(currentRepairResources()->corrector.syllables().size(), lines.size());
  qx_finalize();
}

}  // namespace
}  // namespace quillix::bridge
