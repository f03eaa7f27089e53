#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/engine/native_engine.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/checkpoint/rime_learning_checkpoint.h"
#include "kit/learning/model/learning_entry.h"
#include "testing/candidate_texts.h"
#include "testing/engine_harness.h"
#include "testing/files_on_disk.h"

namespace quillix {
namespace {

using testing::EngineHarness;
using testing::textsOf;
using testing::ScriptedBridge;
using Texts = std::vector<std::string>;
using Rows = std::vector<ScriptedBridge::Row>;
using Prior = std::map<std::string, std::uint64_t>;

// An engine with a common-word prior, scripted language scores and recency
// scores, and pins given before it starts.
struct Ordering {
  EngineHarness harness;
  std::shared_ptr<NativeEngine> engine;

  explicit Ordering(const Prior& prior, std::vector<std::pair<std::string, std::string>> pins = {}) {
    std::string list;
    for (const auto& [text, frequency] : prior) list += text + "\t" + std::to_string(frequency) + "\n";
    testing::placeFile(harness.shared / "essay.txt", list);
    if (!pins.empty()) {
      RimeLearningCheckpoint checkpoint(LearningCapacityProfiles::expanded10000());
      for (const auto& [reading, text] : pins) checkpoint.setPinned(reading, text, true, "device");
      harness.coordinations.journal.emplace(checkpoint);
    }
    harness.bridge.languageReady = true;
    engine = harness.make();
  }
  void score(const std::string& context, const std::string& text, double value) {
    harness.bridge.languageScores[{context, text}] = value;
  }
  void recency(std::map<std::string, double> scores, bool authenticated = true) {
    auto& snapshot = harness.coordinations.made.back()->snapshot;
    snapshot.authenticated = authenticated;
    snapshot.expiresUptime = harness.clock.uptime() + 60;
    for (const auto& [id, value] : scores) snapshot.scores[id] = value;
  }
  void age(double seconds) { harness.clock.setWallTime(harness.clock.wallTime() + seconds); }
  void type(const std::string& input, Rows rows) {
    for (char key : input) engine->key(key, 0);
    harness.onlySession().batch = std::move(rows);
    harness.onlySession().unselectedStart = 0;
  }
  Texts typed(const std::string& input, Rows rows) {
    type(input, std::move(rows));
    return textsOf(engine->candidateBatch(0, 36, false, 256));
  }
};

std::string shishi(const std::string& text) { return LearningEntry::idOf("shi shi", text); }

TEST(CommonExpressionOrder, CommonWordsRiseAboveRareOnesOfTheirReading) {
  struct Case {
    const char* name;
    Prior prior;
    std::string context;
    std::map<std::pair<std::string, std::string>, double> scores;
    Texts expected;
  };
  const Case cases[] = {
      {"a common first row keeps the group", {{"事实", 3000}, {"实施", 3500}}, "", {}, {"事实", "实施", "逝世"}},
      {"a common second row passes a rare first", {{"事实", 100}, {"实施", 3500}}, "", {}, {"实施", "事实", "逝世"}},
      {"the context lifts the first to the same tier",
       {{"事实", 100}, {"实施", 3500}},
       "我们",
       {{{"", "事实"}, -6.0}, {{"我们", "事实"}, -4.4}},
       {"事实", "实施", "逝世"}},
      {"a lift short of 1.5 is none",
       {{"事实", 100}, {"实施", 3500}},
       "我们",
       {{{"", "事实"}, -6.0}, {{"我们", "事实"}, -4.6}},
       {"实施", "事实", "逝世"}},
      {"a context that ends a sentence lifts nothing",
       {{"事实", 100}, {"实施", 3500}},
       "我们。",
       {{{"", "事实"}, -6.0}, {{"我们", "事实"}, -1.0}},
       {"实施", "事实", "逝世"}},
      {"a plain score below -11 is not scored in context",
       {{"事实", 100}, {"实施", 3500}},
       "我们",
       {{{"", "事实"}, -11.5}, {{"我们", "事实"}, -1.0}},
       {"实施", "事实", "逝世"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ordering o(c.prior);
    for (const auto& [key, value] : c.scores) o.score(key.first, key.second, value);
    if (!c.context.empty()) o.engine->setHostContext(SurroundingText(c.context, ""));
    EXPECT_EQ(o.typed("shishi", {{"事实", "shi shi", 0}, {"实施", "shi shi", 1}, {"逝世", "shi shi", 2}}), c.expected);
  }
}

// The key's answer shows the bridge's first rows in its order and reads no
// more of them than its page holds; the slices after it order the layer.
TEST(CommonExpressionOrder, TheAnswerLeavesTheOrderToTheSlicesAfterTheKey) {
  Ordering o({{"事实", 100}, {"实施", 3500}});
  Rows rows = {{"事实", "shi shi", 0}, {"实施", "shi shi", 1}, {"逝世", "shi shi", 2}};
  for (int i = 0; i < 70; ++i) rows.push_back({"诗" + std::to_string(i), "shi", 3 + i});
  o.type("shishi", rows);
  auto& session = o.harness.onlySession();
  session.loads.clear();

  auto answer = o.engine->boundedCandidateBatch(0, 36, 256, 0);
  EXPECT_FALSE(answer.complete);
  ASSERT_EQ(answer.rows.size(), 36u);
  EXPECT_EQ(textsOf(answer.rows)[0], "事实");
  for (const auto& [offset, limit] : session.loads) EXPECT_LE(offset + limit, 36);

  EXPECT_TRUE(o.engine->probeAhead(std::numeric_limits<std::int64_t>::max()));
  const auto finished = o.engine->candidateBatch(0, 36, false, 256);
  const auto texts = textsOf(finished);
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(Texts(texts.begin(), texts.begin() + 3), (Texts{"实施", "事实", "逝世"}));
  // Once ordered, a key's answer waits for nothing.
  answer = o.engine->boundedCandidateBatch(0, 36, 256, 0);
  EXPECT_TRUE(answer.complete);
  EXPECT_EQ(answer.rows, finished);
}

TEST(CommonExpressionOrder, AShortWordOfCommonCharactersWithAPlausibleScoreIsTierTwo) {
  const Prior prior = {{"实", 6000}, {"事", 9000}, {"实事", 500}, {"十", 4999}, {"十世", 500}};
  const Rows rows = {{"时世", "shi shi", 0}, {"实事", "shi shi", 1}, {"十世", "shi shi", 2}};
  struct Case {
    const char* name;
    double plainScore;
    Texts expected;
  };
  const Case cases[] = {
      {"score -3.0", -3.0, {"实事", "时世", "十世"}},
      {"score -3.6", -3.6, {"时世", "实事", "十世"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ordering o(prior);
    o.score("", "实事", c.plainScore);
    // 十世 scores well too, but 十 is not common enough.
    o.score("", "十世", -1.0);
    EXPECT_EQ(o.typed("shishi", rows), c.expected);
  }
}

TEST(CommonExpressionOrder, OnlyBridgeWordsOfTheFullReadingAreGrouped) {
  const Prior prior = {{"实施", 3500}};
  struct Case {
    const char* name;
    std::string input;
    Rows rows;
    Texts expected;
  };
  const Case cases[] = {
      {"one character", "shishi", {{"事", "shi shi", 0}, {"实施", "shi shi", 1}}, {"事", "实施"}},
      {"another reading", "shishi", {{"事实", "shi si", 0}, {"实施", "shi shi", 1}}, {"事实", "实施"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ordering o(prior);
    EXPECT_EQ(o.typed(c.input, c.rows), c.expected);
  }
}

TEST(CommonExpressionOrder, AFreshRejectionOfTheseKeysLeavesBothOrdersAlone) {
  struct Case {
    const char* name;
    std::string code;
    double age;
    Texts expected;
  };
  const Case cases[] = {
      // Only the rejected word sinks behind its homophones.
      {"100 s ago", "744744", 100, {"事实", "逝世", "实施"}},
      {"121 s ago", "744744", 121, {"逝世", "实施", "事实"}},
      {"other keys 100 s ago: the recent order waits", "22222", 100, {"实施", "逝世", "事实"}},
      {"after now: the clock went back", "744744", -30, {"逝世", "实施", "事实"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ordering o({{"事实", 100}, {"实施", 3500}, {"逝世", 3600}});
    o.recency({{shishi("逝世"), 0.9}});
    o.engine->noteFullyDeletedOwnCommit(c.code, "", "实施", "shi shi");
    o.age(c.age);
    EXPECT_EQ(o.typed("shishi", {{"事实", "shi shi", 0}, {"实施", "shi shi", 1}, {"逝世", "shi shi", 2}}),
              c.expected);
  }
}

TEST(RecentExpressionOrder, RecentWordsMoveForwardAmongNeighboursOfOneReadingLengthAndTier) {
  struct Case {
    const char* name;
    Rows rows;
    std::map<std::string, double> scores;
    bool authenticated;
    Texts expected;
  };
  const Rows four = {{"事实", "shi shi", 0}, {"实施", "shi shi", 1}, {"逝世", "shi shi", 2}, {"时事", "shi shi", 3}};
  const Case cases[] = {
      {"a recent row moves at most two places", four, {{shishi("时事"), 0.9}}, true, {"事实", "时事", "实施", "逝世"}},
      {"a lead of 0.025 is not enough", four, {{shishi("实施"), 0.025}}, true, {"事实", "实施", "逝世", "时事"}},
      {"scores not to be trusted", four, {{shishi("时事"), 0.9}}, false, {"事实", "实施", "逝世", "时事"}},
      {"another length", {{"事实", "shi shi", 0}, {"是", "shi shi", 1}}, {{shishi("是"), 0.9}}, true, {"事实", "是"}},
      {"another tier", {{"世事", "shi shi", 0}, {"实施", "shi shi", 1}}, {{shishi("实施"), 0.9}}, true, {"世事", "实施"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ordering o({{"世事", 3500}, {"时间", 1}});
    o.recency(c.scores, c.authenticated);
    EXPECT_EQ(o.typed("shishi", c.rows), c.expected);
  }
}

TEST(RecentExpressionOrder, PrivacyModeAndAPinnedWordKeepTheOrder) {
  const Rows rows = {{"事实", "shi shi", 0}, {"实施", "shi shi", 1}};
  {
    Ordering pinned({{"时间", 1}}, {{"shi shi", "事实"}});
    pinned.recency({{shishi("实施"), 0.9}});
    EXPECT_EQ(pinned.typed("shishi", rows), (Texts{"事实", "实施"}));
  }
  {
    Ordering privacy({{"时间", 1}});
    privacy.recency({{shishi("实施"), 0.9}});
    ASSERT_TRUE(privacy.engine->privacy(true));
    EXPECT_EQ(privacy.typed("shishi", rows), (Texts{"事实", "实施"}));
  }
}

TEST(RepeatedKeyOrder, OneKeyPressedAgainLiftsPreferredRowsWholeInputWordsAndRepeatedCharacters) {
  const Prior prior = {{"规划", 900}, {"各国", 50}, {"呵", 7000}, {"呵呵呵呵", 10}, {"哈哈", 20}};
  const Rows rows = {{"个", "ge", 0},          {"哈哈", "ha ha", 1},       {"各国", "g g", 2},
                     {"规划", "g h", 3},       {"呵呵呵呵", "h h h h", 4}, {"好", "hao", 5},
                     {"嘎嘎嘎嘎", "g g g g", 6}};
  struct Case {
    const char* input;
    Texts expected;
  };
  const Case cases[] = {
      {"44", {"好", "规划", "各国", "哈哈", "个", "呵呵呵呵", "嘎嘎嘎嘎"}},
      {"4444", {"好", "哈哈", "呵呵呵呵", "个", "各国", "规划", "嘎嘎嘎嘎"}},
      {"23", {"个", "哈哈", "各国", "规划", "呵呵呵呵", "好", "嘎嘎嘎嘎"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Ordering o(prior, {{"hao", "好"}});
    ASSERT_TRUE(o.engine->setNineKeyInputForTesting(true));
    EXPECT_EQ(o.typed(c.input, rows), c.expected);
  }
}

}  // namespace
}  // namespace quillix
