#include <gtest/gtest.h>

#include "testing/core/bridge_test_support.h"

namespace quillix::bridge {
namespace {

using testing::BridgeTest;
namespace fixture = quillix::testing::rime_fixture;

using Sessions = BridgeTest;

TEST_F(Sessions, NewSessionIsAnEmptyPinyinComposition) {
  EXPECT_EQ(qx_active_session_count(), 1u);
  EXPECT_STREQ(qx_raw_input(session_), "");
  EXPECT_EQ(qx_candidate_count(session_), 0u);
  char schema[64] = {};
  ASSERT_TRUE(api().get_current_schema(session_, schema, sizeof schema));
  EXPECT_STREQ(schema, "quillix_pinyin");
  EXPECT_STREQ(snapshot().schema, schema);
  EXPECT_FALSE(snapshot().nine_key || snapshot().private_mode);
}

TEST_F(Sessions, ANewSessionIsPinyinWhateverOthersSwitchedTo) {
  for (const auto* schema : {"quillix_nine_private", "quillix_nine_initials", "quillix_pinyin_exact"}) {
    SCOPED_TRACE(schema);
    const auto other = qx_create_session();
    ASSERT_NE(other, 0u);
    ASSERT_TRUE(api().select_schema(other, schema));
    qx_destroy_session(other);
    const auto fresh = qx_create_session();
    ASSERT_NE(fresh, 0u);
    char current[64] = {};
    ASSERT_TRUE(api().get_current_schema(fresh, current, sizeof current));
    EXPECT_STREQ(current, "quillix_pinyin");
    qx_destroy_session(fresh);
  }
}

TEST_F(Sessions, APrivateSessionOpensInItsMode) {
  struct Case {
    int nineKey;
    const char* schema;
  };
  for (const auto& c : {Case{0, "quillix_pinyin_private"}, Case{1, "quillix_nine_private"}}) {
    SCOPED_TRACE(c.schema);
    const auto probe = qx_create_private_session(c.nineKey);
    ASSERT_NE(probe, 0u);
    char current[64] = {};
    ASSERT_TRUE(api().get_current_schema(probe, current, sizeof current));
    EXPECT_STREQ(current, c.schema);
    const auto* s = findSnapshot(probe);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->private_mode);
    EXPECT_EQ(s->nine_key, c.nineKey != 0);
    EXPECT_STREQ(s->schema, c.schema);
    // The probe inputs of its mode are taken, those of the other refused.
    EXPECT_EQ(qx_set_prediction_input(probe, "4426"), c.nineKey != 0);
    qx_clear(probe);
    EXPECT_EQ(qx_set_pinyin_probe_input(probe, "hao"), c.nineKey == 0);
    qx_destroy_session(probe);
  }
  EXPECT_EQ(qx_active_session_count(), 1u);
}

TEST_F(Sessions, DestroyingForgetsTheSessionAndIgnoresUnknownIds) {
  const auto second = qx_create_session();
  ASSERT_NE(second, 0u);
  EXPECT_EQ(qx_active_session_count(), 2u);
  qx_destroy_session(second + 1000);
  EXPECT_EQ(qx_active_session_count(), 2u);
  qx_destroy_session(second);
  EXPECT_EQ(qx_active_session_count(), 1u);
  EXPECT_FALSE(api().find_session(second));
}

TEST_F(Sessions, PageShowsOnlyAllowedRowsWithTheirPagePositions) {
  type("hou");
  const auto& s = snapshot();
  EXPECT_FALSE(s.page_refilled);
  for (const auto& text : s.page_texts) EXPECT_NE(text, "後");
  ASSERT_FALSE(s.page_indices.empty());
  for (auto index : s.page_indices) EXPECT_LT(index, fixture::pageSize);
}

TEST_F(Sessions, RefusedPageIsRefilledFromTheStartOfTheList) {
  type("gan");
  const auto& s = snapshot();
  EXPECT_TRUE(s.page_refilled);
  ASSERT_FALSE(s.page_texts.empty());
  // Eight allowed rows follow the refused page; a refilled page keeps seven.
  EXPECT_EQ(s.page_texts.size(), 7u);
  EXPECT_EQ(s.page_indices.front(), fixture::firstAllowedGanIndex);
  for (std::size_t i = 1; i < s.page_indices.size(); ++i) EXPECT_GT(s.page_indices[i], s.page_indices[i - 1]);
  EXPECT_EQ(s.page_texts.front(), "干");
}

TEST_F(Sessions, EmptyLibrimePageIsNotRefilled) {
  type("vvv");
  EXPECT_TRUE(page().empty());
  EXPECT_FALSE(snapshot().page_refilled);
}

TEST_F(Sessions, LearnedWeightsOrderThePageStably) {
  state().preferences.set({"nihao", "你好"}, 5);
  state().preferences.set({"nihao", "拟好"}, 9);
  // Readings that only begin or extend the key weigh nothing under it.
  state().preferences.set({"niha", "你"}, 99);
  state().preferences.set({"nihaoa", "你"}, 99);
  type("ni'hao");
  const auto texts = page();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0], "拟好");
  EXPECT_EQ(texts[1], "你好");
  // Rows without a weight keep librime's order behind them.
  EXPECT_EQ(texts[2], "你");
}

TEST_F(Sessions, NineKeyPageTakesTheGreatestWeightAmongReadingsSpelledAlike) {
  // mihao, nihao and oihao all spell 64426; hao spells another code.
  state().preferences.set({"mihao", "拟好"}, 2);
  state().preferences.set({"nihao", "拟好"}, 12);
  state().preferences.set({"oihao", "拟好"}, 3);
  state().preferences.set({"nihao", "你好"}, 5);
  state().preferences.set({"hao", "你"}, 50);
  ASSERT_TRUE(qx_set_nine_key(session_, 1));
  type("64426");
  const auto texts = page();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(std::vector(texts.begin(), texts.begin() + 3), (std::vector<std::string>{"拟好", "你好", "你"}));
}

TEST_F(Sessions, NineKeyOrderFollowsPreferencesChangedAfterTheyWereLookedUp) {
  ASSERT_TRUE(qx_set_nine_key(session_, 1));
  const auto firstAfterTyping = [&] {
    qx_clear(session_);
    type("64426");
    return page().empty() ? std::string() : page().front();
  };
  const std::string librimeFirst = firstAfterTyping();
  state().preferences.set({"nihao", "拟好"}, 12);
  EXPECT_EQ(firstAfterTyping(), "拟好");
  state().preferences.set({"mihao", "你"}, 20);
  EXPECT_EQ(firstAfterTyping(), "你");
  state().preferences.replace({{{"nihao", "拟好"}, 1}});
  EXPECT_EQ(firstAfterTyping(), "拟好");
  state().preferences.clear();
  EXPECT_EQ(firstAfterTyping(), librimeFirst);
}

TEST_F(Sessions, PrivateSessionKeepsLibrimesOrder) {
  state().preferences.set({"nihao", "拟好"}, 9);
  ASSERT_TRUE(qx_set_private(session_, 1));
  type("nihao");
  ASSERT_FALSE(page().empty());
  EXPECT_EQ(page().front(), "你好");
}

TEST_F(Sessions, EmptyCompositionShowsNothingAndForgetsNineKeyState) {
  auto& s = snapshot();
  type("ni");
  s.path_undo.push_back({});
  s.syllable_undo.push_back({});
  s.nine_path = {"ni", "64", "你"};
  s.nine_path_prefix = "你";
  s.nine_path_valid = true;
  type("h");
  EXPECT_EQ(s.path_undo.size(), 1u);
  EXPECT_EQ(s.syllable_undo.size(), 1u);
  EXPECT_EQ(s.nine_path_prefix, "你");
  qx_clear(session_);
  EXPECT_TRUE(s.path_undo.empty());
  EXPECT_TRUE(s.syllable_undo.empty());
  EXPECT_TRUE(s.nine_path.reading.empty() && s.nine_path.keys.empty() && s.nine_path.text.empty());
  EXPECT_TRUE(s.nine_path_prefix.empty());
  EXPECT_FALSE(s.nine_path_valid);
  EXPECT_TRUE(page().empty());
}

}  // namespace
}  // namespace quillix::bridge

namespace quillix::bridge {
namespace {

TEST(BridgeRestart, SetUpAfterFinalizeRunsLibrimeAgain) {
  quillix::testing::TemporaryHome home;
  const auto shared = quillix::testing::rimeFixtureFolder().string();
  const auto user = (home.root() / "rime").string();
  std::filesystem::create_directories(user);
  ASSERT_TRUE(qx_initialize(shared.c_str(), user.c_str(), 0));
  ASSERT_NE(qx_create_session(), 0u);
  qx_finalize();
  ASSERT_TRUE(qx_initialize(shared.c_str(), user.c_str(), 0));
  const auto session = qx_create_session();
  ASSERT_NE(session, 0u);
  for (char key : std::string("nihao")) qx_process_key(session, key, 0);
  EXPECT_STREQ(qx_candidate_text(session, 0), "你好");
  qx_finalize();
}

}  // namespace
}  // namespace quillix::bridge
