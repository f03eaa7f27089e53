#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/candidate_session_fixture.h"

namespace quillix {
namespace {

using testing::CandidateSessionFixture;

// Three rows of one reading, typed after some text so that they have a
// host context to be ranked in.
class DelayedRerank : public ::testing::Test, protected CandidateSessionFixture {
 protected:
  testing::InputSessionDriver& compose(bool withModel = true) {
    auto& d = start({}, withModel);
    d.session->candidatesChanged = [this] { ++changes; };
    d.text.setText("我们说", 3);
    offer({{"你好", "ni hao", 0}, {"拟好", "ni hao", 1}, {"泥号", "ni hao", 2}});
    EXPECT_TRUE(d.type("nihao"));
    return d;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> shown;
    for (const auto& row : driver->session->rows()) shown.push_back(row.text);
    return shown;
  }
  // The ranker answers only after something else happened.
  void expectDroppedAfter(const std::function<void(testing::InputSessionDriver&)>& meanwhile) {
    auto& d = compose();
    waitForTheRerank();
    ASSERT_TRUE(ranker->pending);
    const auto completion = ranker->pending->completion;
    meanwhile(d);
    completion({{"0", -0.5}, {"1", 0.9}}, {true, 1, 1, 1});
    queue.drain();
    EXPECT_EQ(texts(), engineOrder);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(d.session->modelMetrics().available);
  }
  void waitForTheRerank() { queue.advance(dispatch::seconds(MacInputSession::rerankDelay)); }

  const std::vector<std::string> engineOrder{"你好", "拟好", "泥号"};
  int changes = 0;
};

TEST_F(DelayedRerank, ScoresReorderTheRowsAMomentLater) {
  compose();
  EXPECT_EQ(ranker->evaluations, 0);
  queue.advance(dispatch::seconds(0.1));
  EXPECT_EQ(ranker->evaluations, 0);
  queue.advance(dispatch::seconds(0.02));
  ASSERT_EQ(ranker->evaluations, 1);
  ASSERT_EQ(ranker->pending->items.size(), 3u);
  EXPECT_EQ(ranker->pending->items[1].id, "1");
  EXPECT_EQ(ranker->pending->items[1].text, "拟好");
  EXPECT_EQ(ranker->pending->before, "我们说");

  ranker->answer({{"0", -0.5}, {"1", 0.9}});
  queue.drain();
  EXPECT_EQ(texts(), (std::vector<std::string>{"拟好", "你好", "泥号"}));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(driver->session->modelMetrics().available);
}

TEST_F(DelayedRerank, AResultAfterAnArrowKeyIsDropped) {
  expectDroppedAfter([](auto& d) { d.press(std::nullopt, testing::rightCode); });
}

TEST_F(DelayedRerank, AResultAfterTheRowsChangedIsDropped) {
  expectDroppedAfter([](auto& d) { d.press("g"); });
}

TEST_F(DelayedRerank, AResultAfterRankingWasSwitchedOffIsDropped) {
  expectDroppedAfter([this](auto&) { semanticEnabled = false; });
}

TEST_F(DelayedRerank, WithoutTheModelTheRankerIsNeverAsked) {
  compose(false);
  waitForTheRerank();
  EXPECT_EQ(ranker->evaluations, 0);
  EXPECT_EQ(texts(), engineOrder);
}

TEST_F(DelayedRerank, MovingTheHighlightBeforeTheDelayCancelsTheRerank) {
  auto& d = compose();
  d.press(std::nullopt, testing::rightCode);
  waitForTheRerank();
  EXPECT_EQ(ranker->evaluations, 0);
}

TEST_F(DelayedRerank, APersonalDataResetCancelsThePendingRerank) {
  auto& d = compose();
  d.epoch = "after-reset";
  d.resetHandler();
  waitForTheRerank();
  EXPECT_EQ(ranker->evaluations, 0);
  EXPECT_TRUE(d.session->rows().empty());
  EXPECT_EQ(changes, 1);
}

TEST_F(DelayedRerank, AnEmptyCompositionLetsTheRankerReleaseItsModel) {
  auto& d = compose();
  d.press(std::nullopt, testing::returnCode);
  d.session->refreshRows();
  EXPECT_GE(ranker->releases, 1);
}

}  // namespace
}  // namespace quillix
