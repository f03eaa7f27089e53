#include "kit/lexicon/symbol_usage.h"

#include <gtest/gtest.h>

#include "kit/learning/input_data_error.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/learning_fixtures.h"

namespace quillix {
namespace {

using Symbols = std::vector<std::string>;
using testing::repeated;

SymbolUsage::Counts manySymbols(std::size_t count) {
  SymbolUsage::Counts counts;
  for (std::size_t i = 0; i < count; ++i) counts.emplace("s" + std::to_string(i), 1);
  return counts;
}

TEST(SymbolUsage, ValidateRefusesEveryBrokenLimit) {
  EXPECT_NO_THROW(SymbolUsage().validate());
  EXPECT_NO_THROW(SymbolUsage(1, manySymbols(512)).validate());
  EXPECT_NO_THROW(SymbolUsage(1, {{repeated("a", 32), 1'000'000}, {"…", 1}}).validate());
  struct Case {
    const char* name;
    SymbolUsage usage;
  };
  const Case broken[] = {
      {"version 2", SymbolUsage(2, {})},
      {"version 0", SymbolUsage(0, {})},
      {"513 counts", SymbolUsage(1, manySymbols(513))},
      {"an empty symbol", SymbolUsage(1, {{"", 1}})},
      {"a 33-byte symbol", SymbolUsage(1, {{repeated("a", 30) + "…", 1}})},
      {"a symbol that is no UTF-8", SymbolUsage(1, {{"\xFF", 1}})},
      {"a count of 0", SymbolUsage(1, {{"，", 0}})},
      {"a count of -1", SymbolUsage(1, {{"，", -1}})},
      {"a count of 1,000,001", SymbolUsage(1, {{"，", 1'000'001}})},
  };
  for (const Case& c : broken) {
    SCOPED_TRACE(c.name);
    EXPECT_FAILURE(c.usage.validate(), InputDataError::invalidRecord);
  }
}

TEST(SymbolUsage, RecordCountsOnlyAllowedSymbolsWithinTheLimits) {
  const std::set<std::string, std::less<>> allowed = {"，", "。", repeated("a", 33)};
  SymbolUsage usage;
  usage.record("，", allowed);
  usage.record("，", allowed);
  usage.record("？", allowed);
  usage.record(repeated("a", 33), allowed);
  EXPECT_EQ(usage.counts(), (SymbolUsage::Counts{{"，", 2}}));

  SymbolUsage saturated(1, {{"，", 1'000'000}});
  saturated.record("，", allowed);
  EXPECT_EQ(saturated.counts().at("，"), 1'000'000);

  auto full = manySymbols(512);
  std::set<std::string, std::less<>> everything = {"。"};
  for (const auto& [symbol, count] : full) everything.insert(symbol);
  SymbolUsage crowded(1, full);
  crowded.record("。", everything);
  crowded.record("s7", everything);
  EXPECT_FALSE(crowded.counts().contains("。"));
  EXPECT_EQ(crowded.counts().size(), 512u);
  EXPECT_EQ(crowded.counts().at("s7"), 2);
}

TEST(SymbolUsage, OrderedPutsPickedSymbolsFirstAndListsCatalogSymbolsOnlyOncePicked) {
  const Symbols seed = {"，", "。", "？", "！"};
  const Symbols catalog = {"，", "。", "？", "！", "、", "…"};
  const SymbolUsage picked(1, {{"。", 3}, {"…", 5}, {"※", 9}});
  struct Case {
    const char* name;
    const SymbolUsage& usage;
    Symbols seed;
    std::int64_t limit;
    Symbols expected;
  };
  const SymbolUsage none;
  const Case cases[] = {
      {"limit 10", picked, seed, 10, {"…", "。", "，", "？", "！"}},
      {"limit 2", picked, seed, 2, {"…", "。"}},
      {"limit 0", picked, seed, 0, {}},
      {"a negative limit", picked, seed, -3, {}},
      {"no counts keeps the seed once each", none, {"，", "。", "，", "？"}, 10, {"，", "。", "？"}},
      {"no counts, cut to the limit", none, seed, 3, {"，", "。", "？"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.usage.ordered(c.seed, catalog, c.limit), c.expected) << c.name;
  }

  Symbols wide;
  for (int i = 0; i < 300; ++i) wide.push_back("s" + std::to_string(i));
  EXPECT_EQ(none.ordered(wide, wide, 1000).size(), 128u);
}

TEST(SymbolUsage, JsonFormRoundTripsAndIsReadStrictly) {
  EXPECT_EQ(json::write(SymbolUsage().toJson()), R"({"counts":{},"version":1})");
  const SymbolUsage usage(1, {{"。", 3}, {"…", 5}});
  const auto back = SymbolUsage::decoded(usage.encoded());
  EXPECT_EQ(back.version(), 1);
  EXPECT_EQ(back.counts(), usage.counts());

  json::Value crowded = {{"version", 1}, {"counts", json::Value::object()}};
  for (int i = 0; i < 600; ++i) crowded["counts"]["s" + std::to_string(i)] = 1;
  const auto decoded = SymbolUsage::fromJson(crowded);
  EXPECT_EQ(decoded.counts().size(), 600u);
  EXPECT_FAILURE(decoded.validate(), InputDataError::invalidRecord);
  EXPECT_EQ(SymbolUsage::decoded(R"({"version":1,"counts":{"，":-1}})").counts().at("，"), -1);

  struct Case {
    const char* text;
    json::JsonError error;
  };
  const Case refused[] = {
      {R"({"counts":{}})", json::JsonError::missingKey},
      {R"({"version":1})", json::JsonError::missingKey},
      {R"({"version":"1","counts":{}})", json::JsonError::wrongType},
      {R"({"version":1,"counts":[]})", json::JsonError::wrongType},
      {R"({"version":1,"counts":{"，":1.5}})", json::JsonError::invalidValue},
      {R"({"version":1,"counts":{"，":"2"}})", json::JsonError::wrongType},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.text);
    EXPECT_FAILURE(SymbolUsage::decoded(c.text), c.error);
  }
}

}  // namespace
}  // namespace quillix
