#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/candidate_session_fixture.h"

namespace quillix {
namespace {

using testing::CandidateSessionFixture;

// "zhognguo" on the scripted bridge, whose only row reads other letters: the
// engine's first row is the repair "中国" of the whole input.
struct RepairComposing : CandidateSessionFixture {
  void compose() {
    const auto semantic = harness.shared.parent_path() / "semantic";
    std::filesystem::create_directories(semantic);
    std::filesystem::copy_file(std::filesystem::path(QUILLIX_RESOURCES_DIR) / "semantic" / "pinyin-syllables.txt",
                               semantic / "pinyin-syllables.txt");
    remakeEngine();
    harness.bridge.pinyinProbeRows["zhongguo"] = {{"中国", "zhong guo", 0}};
    start();
    offer({{"找", "zhao", 0}});
    ASSERT_TRUE(driver->type("zhognguo"));
    queue.advanceUntil([this] { return driver->session->rowsFinal(); }, std::chrono::milliseconds(1), 1000);
    ASSERT_FALSE(driver->session->rows().empty());
    ASSERT_EQ(driver->session->rows().front().pinyinRepair, "zhongguo");
  }
};

TEST(PunctuationAfterRepair, TheRepairIsCommittedBeforeTheMarkAndWhatItCommitsAlwaysReachesTheField) {
  struct Case {
    const char* name;
    // Whether the choice leaves letters to compose.
    bool leavesComposition;
    // The document and its composing part.
    std::string text;
    std::string marked;
    bool consumed;
  };
  const Case cases[] = {
      {"the repair ends the composition", false, "中国，", "", true},
      {"letters are left", true, "中国zhognguo", "zhognguo", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RepairComposing composing;
    composing.compose();
    if (::testing::Test::HasFatalFailure()) return;
    auto& engine = *composing.engine;
    composing.choices->onChoose = [&](const InputCandidate& row) {
      if (!c.leavesComposition) engine.clear();
      return row.text;
    };
    EXPECT_EQ(composing.driver->press(","), c.consumed);
    EXPECT_EQ(composing.driver->text.text(), c.text);
    EXPECT_EQ(composing.driver->text.markedText(), c.marked);
    EXPECT_EQ(composing.choices->chosen, std::vector<std::string>{"中国"});
    EXPECT_EQ(composing.choices->finished, std::vector<std::string>{"中国||中国"});
  }
}

}  // namespace
}  // namespace quillix
