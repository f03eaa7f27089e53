#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "app/engine/live/live_bridge.h"
#include "app/engine/native_engine.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "kit/lexicon/text_characters.h"
#include "testing/live_engine_harness.h"
#include "testing/rime_fixture.h"
#include "testing/test_fonts.h"

namespace quillix {
namespace {

using testing::LiveEngineHarness;

class CandidateBatchOnTheBundle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::useTestFonts(); }
};

void type(NativeEngine& engine, std::string_view keys) {
  for (char key : keys) engine.key(static_cast<unsigned char>(key), 0);
}

std::vector<std::pair<std::int64_t, std::string>> identities(const std::vector<InputCandidate>& rows) {
  std::vector<std::pair<std::int64_t, std::string>> out;
  for (const auto& row : rows) out.emplace_back(row.index, row.text);
  return out;
}

// A pin the bridge holds for the length of a test.
struct BridgePin {
  std::string reading;
  std::string text;
  BridgePin(std::string r, std::string t) : reading(std::move(r)), text(std::move(t)) {
    EXPECT_TRUE(LiveBridge::shared().setWordPinned(reading, text, true));
  }
  ~BridgePin() { LiveBridge::shared().setWordPinned(reading, text, false); }
};

TEST_F(CandidateBatchOnTheBundle, TwoSlicesOfOneRevisionAreTheRowsOfOneLongerSlice) {
  LiveEngineHarness harness;
  auto engine = harness.make();
  ASSERT_TRUE(engine->isUsable());
  type(*engine, "shi");
  auto paged = engine->candidateBatch(0, 36, false, 256);
  ASSERT_EQ(paged.size(), 36u);
  const auto second = engine->candidateBatch(36, 36, false, 256);
  ASSERT_EQ(second.size(), 36u);
  paged.insert(paged.end(), second.begin(), second.end());
  std::set<std::pair<std::int64_t, std::string>> distinct;
  for (const auto& identity : identities(paged)) distinct.insert(identity);
  EXPECT_EQ(distinct.size(), 72u);

  engine->clear();
  type(*engine, "shi");
  EXPECT_EQ(identities(engine->candidateBatch(0, 72, false, 256)), identities(paged));
}

TEST_F(CandidateBatchOnTheBundle, APinnedWordLibrimeListsDeepInItsListLeadsThePage) {
  LiveEngineHarness harness;
  auto engine = harness.make();
  ASSERT_TRUE(engine->isUsable());
  const std::string deep(testing::rime_fixture::deepText);
  BridgePin pin(std::string(testing::rime_fixture::deepInput), deep);
  type(*engine, testing::rime_fixture::deepInput);
  const auto page = engine->candidateBatch(0, 36, false, 256);
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page.front().text, deep);
}

TEST_F(CandidateBatchOnTheBundle, APinnedWordTheListLacksStillLeavesAFullFirstPage) {
  LiveEngineHarness harness;
  auto engine = harness.make();
  ASSERT_TRUE(engine->isUsable());
  type(*engine, "j");
  auto scanned = LiveBridge::shared().rowsScanned();
  const auto unpinned = engine->candidateBatch(0, 36, false, 256);
  ASSERT_EQ(unpinned.size(), 36u);
  const auto unpinnedCost = LiveBridge::shared().rowsScanned() - scanned;
  engine->clear();

  BridgePin pin("jiu zhou", "墨舟");
  type(*engine, "j");
  scanned = LiveBridge::shared().rowsScanned();
  EXPECT_EQ(identities(engine->candidateBatch(0, 36, false, 256)), identities(unpinned));
  // The pinned word is looked for among librime's first 256 rows only.
  EXPECT_LE(LiveBridge::shared().rowsScanned() - scanned, unpinnedCost + 256);
}

TEST_F(CandidateBatchOnTheBundle, APinnedWordIsLiftedFromLibrimesFirst256RowsOnly) {
  LiveEngineHarness harness;
  auto engine = harness.make();
  ASSERT_TRUE(engine->isUsable());
  type(*engine, "j");
  const auto list = engine->candidateBatch(0, 600, false, 256);
  const auto at = [&](std::int64_t least) {
    return *std::find_if(list.begin() + 1, list.end(), [&](const InputCandidate& row) { return row.index >= least; });
  };
  ASSERT_GT(list.back().index, 300);
  const auto near = at(200);
  const auto deep = at(300);
  ASSERT_LT(near.index, 256);
  engine->clear();

  const struct {
    const InputCandidate& pinned;
    bool leads;
  } cases[] = {{near, true}, {deep, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pinned.index);
    BridgePin pin(c.pinned.comment, c.pinned.text);
    type(*engine, "j");
    EXPECT_EQ(engine->candidateBatch(0, 36, false, 256).front().text == c.pinned.text, c.leads);
    engine->clear();
  }
}

TEST_F(CandidateBatchOnTheBundle, NineKeyInputReadsTheBundlesLexiconAndPriorAndClosesItsProbes) {
  LiveEngineHarness harness;
  auto engine = harness.make();
  ASSERT_TRUE(engine->isUsable());
  ASSERT_TRUE(engine->nineLexicon());
  ASSERT_TRUE(engine->commonWords());
  EXPECT_GT(engine->commonWords()->frequency("我们"), 3000u);
  EXPECT_FALSE(engine->fullySpelled("ng"));
  EXPECT_TRUE(engine->fullySpelled("ni hao"));
  ASSERT_TRUE(engine->setNineKeyInputForTesting(true));

  for (const std::string digits : {"744", "9264", "54"}) {
    SCOPED_TRACE(digits);
    type(*engine, digits);
    const auto page = engine->candidateBatch(0, 36, false, 256);
    EXPECT_EQ(page.size(), 36u);
    EXPECT_EQ(LiveBridge::shared().activeSessionCount(), 1);
    const auto completions = engine->ninePrefixCompletions();
    EXPECT_LE(completions.size(), 3u);
    for (const auto& row : completions) {
      EXPECT_GE(charactersOf(row.text).size(), 2u);
      EXPECT_TRUE(NineKeySpelling::encode(row.comment).value_or("").starts_with(digits));
      EXPECT_GE(engine->commonWords()->frequency(row.text), 3000u);
    }
    engine->clear();
  }
}

}  // namespace
}  // namespace quillix
