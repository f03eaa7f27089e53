#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/checkpoint/rime_learning_checkpoint.h"
#include "quillix/bridge.h"
#include "testing/candidate_session_fixture.h"

namespace quillix {
namespace {

using testing::CandidateSessionFixture;
using Change = testing::ScriptedSessionChoices::Change;
using Menu = CandidateManagementMenu;

// "你好" is pinned under "ni hao"; "拟好" is not.
class ManagementMenu : public ::testing::Test, protected CandidateSessionFixture {
 protected:
  void SetUp() override {
    RimeLearningCheckpoint checkpoint(LearningCapacityProfiles::expanded10000());
    checkpoint.setPinned("ni hao", "你好", true, "device");
    harness.coordinations.journal.emplace(checkpoint);
    remakeEngine();
    ASSERT_TRUE(engine->isPinned(InputCandidate("你好", "ni hao", 0)));
    start();
    offer({{"你好", "ni hao", 0}, {"拟好", "ni hao", 1}, {"hello", "", 2}});
    ASSERT_TRUE(driver->type("nihao"));
    driver->session->refreshRows();
  }
  InputCandidate row(const std::string& text) const {
    for (const auto& candidate : driver->session->rows()) {
      if (candidate.text == text) return candidate;
    }
    throw std::logic_error("no row " + text);
  }
  std::shared_ptr<Menu> menuFor(const InputCandidate& candidate) {
    return driver->session->managementMenu(candidate, [this] { ++changed; });
  }

  int changed = 0;
};

TEST_F(ManagementMenu, APinnedRowOffersUnpinningAndAnUnpinnedRowPinning) {
  const auto pinned = menuFor(row("你好"));
  ASSERT_TRUE(pinned);
  ASSERT_EQ(pinned->items().size(), 2u);
  EXPECT_EQ(pinned->items()[0].title, Menu::unpinTitle);
  EXPECT_EQ(pinned->items()[1].title, Menu::restoreTitle);
  EXPECT_EQ(pinned->items()[1].toolTip, std::string("恢复学习词频；保留手动置顶。可用“取消置顶”移除置顶。"));

  const auto unpinned = menuFor(row("拟好"));
  ASSERT_TRUE(unpinned);
  EXPECT_EQ(unpinned->items()[0].title, "置顶");
  EXPECT_EQ(unpinned->items()[1].title, "恢复默认词频");
  EXPECT_FALSE(unpinned->items()[1].toolTip);
  EXPECT_TRUE(unpinned->items()[0].enabled && unpinned->items()[1].enabled);
}

// A row deeper than the bridge looks for pins is not offered a pin that
// would do nothing: the item is off and says why. Unpinning stays open.
TEST_F(ManagementMenu, APinOutOfTheBridgesReachIsRefusedWithItsReason) {
  for (const std::int64_t index : {std::int64_t{QX_PINNED_ROW_REACH - 1}, std::int64_t{QX_PINNED_ROW_REACH}}) {
    auto candidate = row("拟好");
    candidate.index = index;
    const auto menu = menuFor(candidate);
    ASSERT_TRUE(menu);
    const bool reachable = index < QX_PINNED_ROW_REACH;
    EXPECT_EQ(menu->items()[0].title, Menu::pinTitle);
    EXPECT_EQ(menu->items()[0].enabled, reachable) << index;
    EXPECT_EQ(menu->items()[0].toolTip, reachable ? std::nullopt
                                                  : std::optional<std::string>(
                                                        "这个词在当前输入的候选中太靠后，置顶无法生效。请输入更完整的拼音后再置顶。"))
        << index;
    EXPECT_TRUE(menu->items()[1].enabled);
  }
  auto pinned = row("你好");
  pinned.index = QX_PINNED_ROW_REACH;
  const auto menu = menuFor(pinned);
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->items()[0].title, Menu::unpinTitle);
  EXPECT_TRUE(menu->items()[0].enabled);
}

TEST_F(ManagementMenu, RowsThatCannotBeManagedGetNoMenu) {
  struct Case {
    const char* name;
    std::function<void(InputCandidate&)> change;
  };
  const Case cases[] = {
      {"mixed English", [](InputCandidate& c) { c.latinInput = "nihao"; }},
      {"supplementary", [](InputCandidate& c) { c.supplementaryTrigger = "nh"; }},
      {"personal lexicon", [](InputCandidate& c) { c.personalID = encoding::Uuid::random(); }},
      {"an older revision", [](InputCandidate& c) { c.generation = *c.generation - 1; }},
      {"no reading", [](InputCandidate& c) { c.comment = ""; }},
  };
  for (const auto& c : cases) {
    auto candidate = row("拟好");
    c.change(candidate);
    EXPECT_FALSE(menuFor(candidate)) << c.name;
  }
  EXPECT_FALSE(menuFor(row("hello")));
  ASSERT_TRUE(engine->privacy(true));
  driver->session->refreshRows();
  EXPECT_FALSE(menuFor(InputCandidate(row("拟好"))));
}

TEST_F(ManagementMenu, EachItemHandsTheEngineItsPinValue) {
  menuFor(row("拟好"))->choose(0);
  menuFor(row("你好"))->choose(0);
  menuFor(row("你好"))->choose(1);
  EXPECT_EQ(choices->changes,
            (std::vector<Change>{{"拟好", true}, {"你好", false}, {"你好", std::nullopt}}));
  EXPECT_EQ(changed, 3);
  EXPECT_EQ(beeps, 0);
}

TEST_F(ManagementMenu, ALetterTypedWhileTheMenuIsOpenMakesItsChoiceDoNothing) {
  const auto menu = menuFor(row("拟好"));
  ASSERT_TRUE(driver->press("g"));
  menu->choose(0);
  EXPECT_TRUE(choices->changes.empty());
  EXPECT_EQ(changed, 0);
}

TEST_F(ManagementMenu, AFailingChangeBeepsOnceAndLeavesTheRows) {
  choices->manageSucceeds = false;
  const auto before = driver->session->rows().size();
  menuFor(row("拟好"))->choose(0);
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(driver->session->rows().size(), before);
  EXPECT_EQ(driver->session->rows()[1].text, "拟好");
}

TEST_F(ManagementMenu, APersonalDataResetClosesAndEmptiesEveryOpenMenu) {
  const auto first = menuFor(row("拟好"));
  const auto second = menuFor(row("你好"));
  int closed = 0;
  first->onCancelTracking = [&] { ++closed; };
  second->onCancelTracking = [&] { ++closed; };
  driver->epoch = "after-reset";
  driver->resetHandler();
  EXPECT_EQ(closed, 2);
  EXPECT_TRUE(first->items().empty());
  EXPECT_TRUE(second->items().empty());
  EXPECT_TRUE(driver->session->rows().empty());
}

TEST_F(ManagementMenu, AMenuOutlivingItsSessionDoesNothing) {
  const auto menu = menuFor(row("拟好"));
  driver.reset();
  menu->choose(0);
  EXPECT_TRUE(choices->changes.empty());
}

}  // namespace
}  // namespace quillix
