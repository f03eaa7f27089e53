#include "grammar_db_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "collocation_counts.h"
#include "double_array.h"
#include "grammar_build_error.h"
#include "grammar_key.h"
#include "language/octagram_plugin.h"
#include "testing/expect_failure.h"
#include "testing/temporary_home.h"

namespace quillix::grammar {
namespace {

constexpr double collocation_penalty = -12;
constexpr double weak_penalty = -24;

// The score the plugin gives a stored collocation of this weight.
double scored(double weight, double penalty) { return std::floor(std::log(weight) * 10000) / 10000 + penalty; }

// Exact lookup in a double-array image, read the way the plugin reads it.
std::optional<std::int32_t> lookup(const std::vector<std::uint32_t>& units, const std::string& key) {
  auto offset = [](std::uint32_t u) { return (u >> 10) << ((u & (1u << 9)) >> 6); };
  std::uint32_t id = 0;
  for (unsigned char c : key) {
    id ^= offset(units[id]) ^ c;
    if (id >= units.size() || (units[id] & 0x800000FF) != c) return std::nullopt;
  }
  if ((units[id] & (1u << 8)) == 0) return std::nullopt;
  return static_cast<std::int32_t>(units[id ^ offset(units[id])] & 0x7FFFFFFF);
}

TEST(GrammarKey, EncodesLikeThePlugin) {
  const std::vector<std::string> texts{
      "a",  "\x7F", "\xC2\x80", "\xDF\xBF", "\xE3\xBF\xBF", "一", "丁", "你好", "\xE9\xBF\xBF", "\xEA\x80\x80",
      "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF0\xA0\x80\x80", "\xF4\x8F\xBF\xBF", "今天天气", "ok后",
  };
  for (const auto& text : texts) {
    EXPECT_EQ(encode_key(text), rime::grammar::encode(text.data(), text.data() + text.size())) << text;
    EXPECT_EQ(encode_key(text).find('\0'), std::string::npos) << text;
  }
  // Outside the main ideograph block neighbours share a key.
  EXPECT_EQ(encode_key("\xC2\x80"), encode_key("\xC2\x81"));
  EXPECT_NE(encode_key("一"), encode_key("丁"));
  EXPECT_FAILURE(encode_key("\xC0\x80"), GrammarBuildError::invalidText);
  EXPECT_FAILURE(encode_key("\xE4\xBD"), GrammarBuildError::invalidText);
}

TEST(DoubleArray, FindsEveryKeyAndNothingElse) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> length(1, 6);
  std::uniform_int_distribution<int> byte(1, 255);
  // Mostly a few letters, so that keys share long prefixes, now and then any byte.
  auto next = [&] { return static_cast<char>(random() % 4 == 0 ? byte(random) : 'A' + static_cast<int>(random() % 8)); };
  std::map<std::string, std::int32_t> keys;
  while (keys.size() < 20000) {
    std::string key;
    for (int n = length(random); n > 0; --n) key += next();
    keys.emplace(key, static_cast<std::int32_t>(random() & 0x7FFFFFFF));
  }
  const std::vector<ArrayEntry> entries(keys.begin(), keys.end());
  const auto units = build_double_array(entries);
  EXPECT_EQ(units.size() % 256, 0u);
  for (const auto& [key, value] : keys) EXPECT_EQ(lookup(units, key), value) << ::testing::PrintToString(key);
  for (int probe = 0; probe < 20000; ++probe) {
    std::string key;
    for (int n = length(random); n > 0; --n) key += next();
    if (!keys.contains(key)) {
      EXPECT_EQ(lookup(units, key), std::nullopt);
    }
  }
}

TEST(DoubleArray, RefusesUnsortedDuplicateOrEmptyKeys) {
  EXPECT_FAILURE(build_double_array({{"b", 1}, {"a", 1}}), GrammarBuildError::unsortedKeys);
  EXPECT_FAILURE(build_double_array({{"a", 1}, {"a", 2}}), GrammarBuildError::unsortedKeys);
  EXPECT_FAILURE(build_double_array({{"", 1}}), GrammarBuildError::invalidText);
  EXPECT_FAILURE(build_double_array({{std::string("a\0b", 3), 1}}), GrammarBuildError::invalidText);
  EXPECT_EQ(build_double_array({}).size(), 256u);
}

class GrammarThroughPlugin : public ::testing::Test {
 protected:
  void TearDown() override {
    grammar_.reset();
    component_.reset();
  }

  void load(const std::map<std::string, double>& weights) {
    const auto model = home_.root() / "tiny";
    write_grammar_db(std::filesystem::path(model).concat(".gram"), weights);
    component_ = language::make_octagram_component();
    ASSERT_NE(component_, nullptr);
    ASSERT_NE(component_->GetDb(model.string()), nullptr);
    config_.SetString("grammar/language", model.string());
    grammar_.reset(component_->Create(&config_));
    ASSERT_NE(grammar_, nullptr);
  }

  double query(const std::string& context, const std::string& word, bool rear = false) {
    return grammar_->Query(context, word, rear);
  }

  quillix::testing::TemporaryHome home_;
  language::OwnedComponent component_;
  rime::Config config_;
  std::unique_ptr<rime::Grammar> grammar_;
};

TEST_F(GrammarThroughPlugin, QueriesFollowTheStoredWeights) {
  load({{"你好", 1000}, {"我你", 50}, {"我你好", 300}, {"好吗", 5e6}, {"今天天气", 4}, {"没用", 1}});
  // Whole context and word covered: the collocation penalty.
  EXPECT_DOUBLE_EQ(query("你", "好"), scored(1000, collocation_penalty));
  EXPECT_DOUBLE_EQ(query("好", "吗"), scored(5e6, collocation_penalty));
  // Three characters or more: the collocation penalty, beating the weak 我你.
  EXPECT_DOUBLE_EQ(query("我", "你好"), scored(300, collocation_penalty));
  EXPECT_DOUBLE_EQ(query("今天", "天气"), scored(4, collocation_penalty));
  EXPECT_DOUBLE_EQ(query("我今天", "天气很好"), scored(4, collocation_penalty));
  // Two characters that cover neither part: the weak collocation penalty.
  EXPECT_DOUBLE_EQ(query("你好", "吗"), scored(5e6, weak_penalty));
  // Nothing better than the non-collocation penalty.
  EXPECT_DOUBLE_EQ(query("你", "好吗"), collocation_penalty);
  EXPECT_DOUBLE_EQ(query("没", "用"), collocation_penalty);
  EXPECT_DOUBLE_EQ(query("他", "们"), collocation_penalty);
  EXPECT_DOUBLE_EQ(query("", "你好"), collocation_penalty);
}

TEST_F(GrammarThroughPlugin, TextsSharingAKeyShareTheirWeight) {
  // U+3400 and U+3401 have one key; so have their collocations with 好.
  load({{"\xE3\x90\x80好", 30}, {"\xE3\x90\x81好", 70}});
  EXPECT_DOUBLE_EQ(query("\xE3\x90\x80", "好"), scored(100, collocation_penalty));
}

TEST(GrammarModelFile, StartsWithTheMetadataRecord) {
  quillix::testing::TemporaryHome home;
  const auto file = home.root() / "m.gram";
  write_grammar_db(file, {{"你好", 1000}});
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 32), std::string("Rime::Grammar/1.0") + std::string(15, '\0'));
  std::uint32_t fields[3];
  std::memcpy(fields, bytes.data() + 32, sizeof fields);
  EXPECT_EQ(fields[0], 0u);
  EXPECT_EQ(bytes.size(), 44u + 4u * fields[1]);
  EXPECT_EQ(fields[2], 4u);
}

TEST(CollocationCounts, CreditsEveryRunOfTwoToFourIdeographs) {
  CollocationCounts counts;
  std::istringstream words("今天 100 t\n天气 50 n\nAT&T 3 nz\n好 9 a\n坏 x a\n");
  std::istringstream phrases("今天天气\t3\n今天\t0\n後來\t7\n");
  counts.addWordList(words);
  counts.addPhraseList(phrases);
  counts.add("天气\xFF", 5);
  const auto useful = counts.useful();
  EXPECT_EQ(useful, (std::map<std::string, double>{
                        {"今天", 103}, {"天气", 53}, {"天天", 3}, {"今天天", 3}, {"天天气", 3}, {"今天天气", 3},
                        {"後來", 7}}));
}

TEST(CollocationCounts, RunsOfRunningTextCreditOnlyThemselves) {
  CollocationCounts counts;
  std::istringstream phrases("你好\t10\n");
  std::istringstream runs("我你好\t40.5\n我你\t3\n你好\t2\n我\t50\n我你好吗啊\t50\nok你\t50\n问题\t0.5\n");
  counts.addPhraseList(phrases);
  counts.addRunList(runs);
  EXPECT_EQ(counts.useful(), (std::map<std::string, double>{{"你好", 12}, {"我你", 3}, {"我你好", 40.5}}));
}

}  // namespace
}  // namespace quillix::grammar
