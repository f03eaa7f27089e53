#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <string>
#include <vector>

#include "testing/rime_fixture.h"
#include "testing/rime_runtime.h"
#include "testing/temporary_home.h"

namespace quillix::testing {
namespace {

class RimeFixtureTest : public ::testing::Test {
 protected:
  RimeFixtureTest() : rime(rimeFixtureFolder(), home.root() / "rime") {}

  std::vector<RimeRow> listed(const char* schema, std::string_view keys, std::size_t limit = 64) {
    return rime.listed(schema, keys, limit);
  }

  std::vector<std::string> texts(const char* schema, std::string_view keys, std::size_t limit = 64) {
    return rime.listedTexts(schema, keys, limit);
  }

  // Types `keys`, chooses the listed candidate `text` and returns what was committed.
  std::string commit(const char* schema, std::string_view keys, const std::string& text) {
    RimeSessionId session = rime.open(schema);
    rime.type(session, keys);
    std::vector<RimeRow> rows = rime.candidates(session, 64);
    std::string committed;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].text == text && rime.api().select_candidate(session, i)) {
        committed = rime.takeCommit(session);
        break;
      }
    }
    rime.api().destroy_session(session);
    return committed;
  }

  TemporaryHome home;
  RimeRuntime rime;
};

TEST_F(RimeFixtureTest, EverySchemaRunsFromThePrebuiltDataWithoutCompiling) {
  for (const char* schema : rimeSchemas) EXPECT_TRUE(rime.selects(schema)) << schema;
  EXPECT_EQ(compiledIntoUserFolder(home.root() / "rime"), std::vector<std::filesystem::path>{});
}

TEST_F(RimeFixtureTest, PinyinListsTheFixtureWordsInOrderWithTheirReadings) {
  std::vector<RimeRow> nihao = listed("quillix_pinyin", "nihao", 2);
  EXPECT_EQ(nihao, (std::vector<RimeRow>{{"你好", "ni hao"}, {"拟好", "ni hao"}}));
  EXPECT_EQ(listed("quillix_pinyin", "ni'hao", 2), nihao);

  std::vector<RimeRow> qian = listed("quillix_pinyin", "qian");
  EXPECT_NE(std::find(qian.begin(), qian.end(), RimeRow{"乾", "qian"}), qian.end());

  std::vector<RimeRow> gan = listed("quillix_pinyin", "gan");
  ASSERT_GT(gan.size(), rime_fixture::firstAllowedGanIndex);
  EXPECT_EQ(gan[1], (RimeRow{"乾", "gan"}));
  EXPECT_EQ(gan[rime_fixture::firstAllowedGanIndex].text, "干");

  std::vector<std::string> deep = texts("quillix_pinyin", rime_fixture::deepInput);
  ASSERT_GT(deep.size(), rime_fixture::deepIndex);
  EXPECT_EQ(deep[rime_fixture::deepIndex], rime_fixture::deepText);

  EXPECT_EQ(listed("quillix_pinyin", "nve", 1), (std::vector<RimeRow>{{"疟", "nve"}}));
  EXPECT_EQ(texts("quillix_pinyin", "lue", 1), std::vector<std::string>{"略"});
}

TEST_F(RimeFixtureTest, PageSizeIsTheFixturePageSize) {
  RimeSessionId session = rime.open("quillix_pinyin");
  rime.type(session, "gan");
  RIME_STRUCT(RimeContext, context);
  ASSERT_TRUE(rime.api().get_context(session, &context));
  EXPECT_EQ(static_cast<std::size_t>(context.menu.page_size), rime_fixture::pageSize);
  EXPECT_EQ(static_cast<std::size_t>(context.menu.num_candidates), rime_fixture::pageSize);
  rime.api().free_context(&context);
}

TEST_F(RimeFixtureTest, AbbreviationsOnlyOutsideTheExactSchema) {
  EXPECT_EQ(texts("quillix_pinyin", "nh", 1), std::vector<std::string>{"你好"});
  EXPECT_EQ(texts("quillix_pinyin_private", "nh", 1), std::vector<std::string>{"你好"});
  std::vector<std::string> exact = texts("quillix_pinyin_exact", "nh");
  EXPECT_EQ(std::find(exact.begin(), exact.end(), "你好"), exact.end());
  EXPECT_EQ(texts("quillix_pinyin_exact", "nihao", 2), (std::vector<std::string>{"你好", "拟好"}));
}

TEST_F(RimeFixtureTest, NineKeySchemasSpellInKeypadDigits) {
  for (const char* schema : {"quillix_nine", "quillix_nine_private"}) {
    EXPECT_EQ(listed(schema, "64426", 1), (std::vector<RimeRow>{{"你好", "ni hao"}})) << schema;
    EXPECT_EQ(texts(schema, "64'426", 1), std::vector<std::string>{"你好"}) << schema;
    // Letters still spell, also mixed with digits syllable by syllable.
    EXPECT_EQ(texts(schema, "ni426", 1), std::vector<std::string>{"你好"}) << schema;
  }
  EXPECT_EQ(texts("quillix_nine_initials", "64", 1), std::vector<std::string>{"你好"});
  EXPECT_EQ(texts("quillix_nine_initials", "96", 1), std::vector<std::string>{"我们"});
}

TEST_F(RimeFixtureTest, PublicSchemasShareTheLearningAndPrivateOnesLearnNothing) {
  EXPECT_EQ(commit("quillix_pinyin_private", "nihao", "拟好"), "拟好");
  EXPECT_EQ(commit("quillix_nine_private", "64426", "拟好"), "拟好");
  EXPECT_EQ(texts("quillix_pinyin", "nihao", 1), std::vector<std::string>{"你好"});

  EXPECT_EQ(commit("quillix_pinyin", "nihao", "拟好"), "拟好");
  EXPECT_EQ(texts("quillix_pinyin", "nihao", 1), std::vector<std::string>{"拟好"});
  EXPECT_EQ(texts("quillix_nine", "64426", 1), std::vector<std::string>{"拟好"});
  EXPECT_EQ(texts("quillix_pinyin_private", "nihao", 1), std::vector<std::string>{"你好"});
  EXPECT_TRUE(std::filesystem::is_directory(home.root() / "rime" / "quillix_pinyin.userdb"));
}

TEST_F(RimeFixtureTest, EnglishModeLeavesKeysToTheApplication) {
  RimeSessionId session = rime.open("quillix_pinyin");
  EXPECT_FALSE(rime.api().get_option(session, "ascii_mode"));
  rime.api().set_option(session, "ascii_mode", True);
  EXPECT_FALSE(rime.api().process_key(session, 'n', 0));
  EXPECT_STREQ(rime.api().get_input(session), "");
  rime.api().set_option(session, "ascii_mode", False);
  EXPECT_TRUE(rime.api().process_key(session, 'n', 0));
  EXPECT_STREQ(rime.api().get_input(session), "n");
}

}  // namespace
}  // namespace quillix::testing
