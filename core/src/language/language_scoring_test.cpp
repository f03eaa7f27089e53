#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "grammar_db_file.h"
#include "quillix/bridge.h"
#include "runtime/bridge_state.h"
#include "testing/rime_fixture.h"
#include "testing/temporary_home.h"

namespace quillix::language {
namespace {

constexpr double collocation_penalty = -12;

double scored(double weight) { return std::floor(std::log(weight) * 10000) / 10000 + collocation_penalty; }

const std::string shipped_folder = QUILLIX_RESOURCES_DIR "/Rime";

class LanguageScoring : public ::testing::Test {
 protected:
  void TearDown() override { qx_language_release(); }

  // A folder holding a tiny model with known weights.
  std::string tinyModelFolder(const std::string& name) {
    const auto folder = home_.root() / name;
    std::filesystem::create_directories(folder);
    grammar::write_grammar_db(folder / "quillix_zh_hans_compact.gram",
                              {{"你好", 1000}, {"我你好", 300}, {"好吗", 5000}});
    return folder.string();
  }

  quillix::testing::TemporaryHome home_;
};

TEST_F(LanguageScoring, ScoresTheMeanOverTheCharactersOfTheText) {
  ASSERT_TRUE(qx_language_initialize(tinyModelFolder("tiny").c_str()));
  // 你好 after 我: 你好 after 我 and 好 after 我你, both through 我你好.
  EXPECT_DOUBLE_EQ(qx_language_score("我", "你好"), scored(300));
  // An empty context leaves the first character unscored.
  EXPECT_DOUBLE_EQ(qx_language_score("", "你好"), scored(1000));
  // 好吗 only meets a context of two characters, as a weak collocation.
  EXPECT_DOUBLE_EQ(qx_language_score("我", "你好吗"), (2 * scored(300) + collocation_penalty) / 3);
  EXPECT_DOUBLE_EQ(qx_language_score("他", "们"), collocation_penalty);
}

TEST_F(LanguageScoring, GivesNaNForEveryRefusedInput) {
  EXPECT_TRUE(std::isnan(qx_language_score("我", "你好")));  // no model yet
  ASSERT_TRUE(qx_language_initialize(tinyModelFolder("tiny").c_str()));
  const std::string longest_context(128, 'a');
  const std::string longest_text(1024, 'a');
  const std::vector<std::pair<const char*, const char*>> refused{
      {nullptr, "你好"},
      {"我", nullptr},
      {"", "好"},
      {"我", ""},
      {"\xE4\xBD", "好"},
      {"我", "好\xFF"},
      {"我", "\xED\xA0\x80"},
  };
  for (const auto& [context, text] : refused) {
    EXPECT_TRUE(std::isnan(qx_language_score(context, text))) << (context ? context : "null") << " / "
                                                              << (text ? text : "null");
  }
  EXPECT_TRUE(std::isnan(qx_language_score((longest_context + "a").c_str(), "好")));
  EXPECT_TRUE(std::isnan(qx_language_score("我", (longest_text + "a").c_str())));
  EXPECT_FALSE(std::isnan(qx_language_score(longest_context.c_str(), "好")));
  EXPECT_FALSE(std::isnan(qx_language_score("我", longest_text.c_str())));
}

TEST_F(LanguageScoring, LoadsOncePerFolderAndUnloadsOnAFailedReload) {
  const std::string tiny = tinyModelFolder("tiny");
  EXPECT_FALSE(qx_language_initialize(nullptr));
  ASSERT_TRUE(qx_language_initialize(tiny.c_str()));
  EXPECT_TRUE(qx_language_initialize(tiny.c_str()));
  EXPECT_TRUE(qx_language_initialize((tiny + "/").c_str()));
  EXPECT_FALSE(qx_language_initialize((home_.root() / "missing").c_str()));
  EXPECT_TRUE(std::isnan(qx_language_score("我", "你好")));

  ASSERT_TRUE(qx_language_initialize(tiny.c_str()));
  qx_language_release();
  EXPECT_TRUE(std::isnan(qx_language_score("我", "你好")));
}

TEST_F(LanguageScoring, RefusesAModelThatIsNotARegularFileOrNotAModel) {
  const auto folder = home_.root() / "broken";
  std::filesystem::create_directories(folder / "quillix_zh_hans_compact.gram");
  EXPECT_FALSE(qx_language_initialize(folder.c_str()));
  const auto other = home_.root() / "other";
  std::filesystem::create_directories(other);
  std::ofstream(other / "quillix_zh_hans_compact.gram") << "not a grammar database";
  EXPECT_FALSE(qx_language_initialize(other.c_str()));
  EXPECT_TRUE(std::isnan(qx_language_score("我", "你好")));
}

// Scoring from other threads; the thread sanitizer configuration runs these.
using LanguageThreads = LanguageScoring;

TEST_F(LanguageThreads, RunsWhileTheBridgeLockIsHeld) {
  ASSERT_TRUE(qx_language_initialize(tinyModelFolder("tiny").c_str()));
  std::lock_guard bridge(bridge::state().gate);
  auto score = std::async(std::launch::async, [] { return qx_language_score("我", "你好"); });
  ASSERT_EQ(score.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_DOUBLE_EQ(score.get(), scored(300));
}

TEST_F(LanguageThreads, ScorersSeeTheModelOrNoneWhileItIsReloaded) {
  const std::string tiny = tinyModelFolder("tiny");
  std::atomic<bool> done{false};
  std::atomic<int> others{0};
  std::vector<std::thread> scorers;
  for (int i = 0; i < 3; ++i) {
    scorers.emplace_back([&] {
      while (!done.load()) {
        const double score = qx_language_score("我", "你好");
        if (!std::isnan(score) && score != scored(300)) others++;
      }
    });
  }
  for (int i = 0; i < 50; ++i) {
    EXPECT_TRUE(qx_language_initialize(tiny.c_str()));
    qx_language_release();
  }
  done = true;
  for (std::thread& scorer : scorers) scorer.join();
  EXPECT_EQ(others.load(), 0);
}

TEST_F(LanguageScoring, SurvivesTheBridgeShuttingLibrimeDown) {
  const std::string tiny = tinyModelFolder("tiny");
  ASSERT_TRUE(qx_language_initialize(tiny.c_str()));
  std::filesystem::copy(quillix::testing::rimeFixtureFolder() / "build", std::filesystem::path(tiny) / "build");
  const auto user = home_.root() / "user";
  std::filesystem::create_directories(user);
  ASSERT_TRUE(qx_initialize(tiny.c_str(), user.c_str(), 0));
  EXPECT_DOUBLE_EQ(qx_language_score("我", "你好"), scored(300));
  // The model is the bridge's own, not librime's: the shutdown leaves it.
  qx_finalize();
  EXPECT_DOUBLE_EQ(qx_language_score("我", "你好"), scored(300));

  ASSERT_TRUE(qx_initialize(tiny.c_str(), user.c_str(), 0));
  EXPECT_DOUBLE_EQ(qx_language_score("我", "你好"), scored(300));
  qx_finalize();
  qx_language_release();
  ASSERT_TRUE(qx_language_initialize(tiny.c_str()));
  EXPECT_DOUBLE_EQ(qx_language_score("我", "你好"), scored(300));
}

// Whether the process maps the file, as the kernel lists it.
bool mapped(const std::filesystem::path& file) {
  std::ifstream maps("/proc/self/maps");
  const std::string name = std::filesystem::weakly_canonical(file).string();
  for (std::string line; std::getline(maps, line);) {
    if (line.ends_with(" " + name) || line.ends_with(" " + name + " (deleted)")) return true;
  }
  return false;
}

TEST_F(LanguageScoring, ReleaseAndAFailedReloadUnmapTheModelAndALaterLoadReadsTheFileAgain) {
  const std::string tiny = tinyModelFolder("tiny");
  const auto file = std::filesystem::path(tiny) / "quillix_zh_hans_compact.gram";
  ASSERT_TRUE(qx_language_initialize(tiny.c_str()));
  EXPECT_TRUE(mapped(file));
  qx_language_release();
  EXPECT_FALSE(mapped(file));

  // The same path with other weights: the new file is what scores now.
  std::filesystem::remove(file);
  grammar::write_grammar_db(file, {{"我你好", 5000}});
  ASSERT_TRUE(qx_language_initialize(tiny.c_str()));
  EXPECT_DOUBLE_EQ(qx_language_score("我", "你好"), scored(5000));

  EXPECT_FALSE(qx_language_initialize((home_.root() / "missing").c_str()));
  EXPECT_FALSE(mapped(file));
  EXPECT_TRUE(std::isnan(qx_language_score("我", "你好")));
}

// A copy of the shipped model cut to `size` bytes, or a file of these bytes.
std::string damagedModelFolder(const std::filesystem::path& folder, const std::string& bytes) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "quillix_zh_hans_compact.gram", std::ios::binary) << bytes;
  return folder.string();
}

std::string shippedModelBytes() {
  std::ifstream in(shipped_folder + "/quillix_zh_hans_compact.gram", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The metadata record of a model: tag, unit count and offset to the array.
std::string metadata(const std::string& tag, std::uint32_t units, std::int32_t offset) {
  std::string record(44, '\0');
  record.replace(0, tag.size(), tag);
  std::memcpy(record.data() + 36, &units, 4);
  std::memcpy(record.data() + 40, &offset, 4);
  return record;
}

TEST_F(LanguageScoring, RefusesEmptyTruncatedAndMalformedModelsWithoutLoadingThem) {
  const std::string shipped = shippedModelBytes();
  ASSERT_GT(shipped.size(), 65536u);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases{
      {"empty", ""},
      {"cut to 43 bytes", shipped.substr(0, 43)},
      {"cut to 64 bytes", shipped.substr(0, 64)},
      {"cut to 100 bytes", shipped.substr(0, 100)},
      {"cut to 1000 bytes", shipped.substr(0, 1000)},
      {"cut to 4096 bytes", shipped.substr(0, 4096)},
      {"cut to 65536 bytes", shipped.substr(0, 65536)},
      {"one unit short", shipped.substr(0, shipped.size() - 4)},
      {"another format", "Other::Format/1.0" + shipped.substr(17)},
      {"no array", metadata("Rime::Grammar/1.0", 0, 4)},
      {"array absent", metadata("Rime::Grammar/1.0", 1, 0) + std::string(4, '\0')},
      {"array before the record ends", metadata("Rime::Grammar/1.0", 1, 2) + std::string(4, '\0')},
      {"array offset negative", metadata("Rime::Grammar/1.0", 1, -40) + std::string(4, '\0')},
      {"array past the end", metadata("Rime::Grammar/1.0", 1, 8) + std::string(4, '\0')},
      {"a lookup leaves a short array", metadata("Rime::Grammar/1.0", 1, 4) + std::string(4, '\0')},
      {"a child block past the array",
       metadata("Rime::Grammar/1.0", 256, 4) + std::string("\0\0\x04\0", 4) + std::string(1020, '\0')},
  };
  const std::string tiny = tinyModelFolder("tiny");
  for (const auto& c : cases) {
    ASSERT_TRUE(qx_language_initialize(tiny.c_str()));
    const auto folder = damagedModelFolder(home_.root() / "damaged", c.bytes);
    EXPECT_FALSE(qx_language_initialize(folder.c_str())) << c.name;
    EXPECT_TRUE(std::isnan(qx_language_score("我", "你好"))) << c.name;
  }
  // The whole shipped file loads; so does the smallest array every lookup
  // stays inside, a block of 256 empty units, which knows nothing.
  EXPECT_TRUE(qx_language_initialize(damagedModelFolder(home_.root() / "whole", shipped).c_str()));
  EXPECT_TRUE(qx_language_initialize(
      damagedModelFolder(home_.root() / "block", metadata("Rime::Grammar/1.0", 256, 4) + std::string(1024, '\0'))
          .c_str()));
  EXPECT_DOUBLE_EQ(qx_language_score("我", "你好"), collocation_penalty);
}

TEST_F(LanguageScoring, ShippedModelPrefersCommonTextOverHomophones) {
  ASSERT_TRUE(qx_language_initialize(shipped_folder.c_str()));
  EXPECT_TRUE(std::isfinite(qx_language_score("我", "你好")));
  struct Pair {
    const char* context;
    const char* common;
    const char* homophone;
  };
  const std::vector<Pair> pairs{
      {"今天", "天气", "添企"},
      {"中华人民", "共和国", "公和国"},
      {"谢谢", "你们", "拟们"},
      {"我们", "一起", "一器"},
      {"他是一个", "好人", "号人"},
  };
  for (const auto& p : pairs) {
    const double common = qx_language_score(p.context, p.common);
    const double homophone = qx_language_score(p.context, p.homophone);
    std::cout << p.context << ": " << p.common << " " << common << ", " << p.homophone << " " << homophone << "\n";
    EXPECT_GT(common, homophone) << p.context << p.common;
  }
}

TEST(MemoryProbes, PeakIsNeverBelowTheFootprint) {
  EXPECT_EQ(qx_available_memory(), 0u);
  const auto before = qx_process_memory_footprint();
  EXPECT_GT(before, 0u);
  EXPECT_GE(qx_process_peak_memory_footprint(), before);

  // Touch 64 MiB so the resident set grows, then give it back.
  constexpr std::size_t size = 64u << 20;
  auto block = std::make_unique<char[]>(size);
  std::memset(block.get(), 1, size);
  const auto grown = qx_process_memory_footprint();
  EXPECT_GT(grown, before + size / 2);
  EXPECT_GE(qx_process_peak_memory_footprint(), grown);
  block.reset();
  EXPECT_GE(qx_process_peak_memory_footprint(), qx_process_memory_footprint());
  EXPECT_GE(qx_process_peak_memory_footprint(), grown);
}

}  // namespace
}  // namespace quillix::language
