#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/frontend/semantic/mac_semantic_ranker.h"
#include "testing/candidate_session_fixture.h"
#include "testing/scripted_semantic_model.h"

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

// The session over the real ranker with a scripted model that likes rows
// holding 拟: its order reaches the rows through the engine's merge.
TEST_F(DelayedRerank, TheModelsScoresReorderTheRowsThroughTheRanker) {
  testing::ScriptedSemanticModel model;
  testing::ManualQueue work;
  std::filesystem::create_directories(semanticFolder);
  testing::writeVocabulary(semanticFolder / "vocab.txt", testing::vocabularyLines());
  const auto liked = testing::vocabularyId(0x62DF - 0x4E00);  // 拟
  model.setScript([liked](const SemanticModelInput& input, std::size_t) {
    std::vector<double> values(input.inputIds.size());
    for (std::size_t row = 0; row < SemanticModelInput::rows; ++row) {
      const auto begin = input.inputIds.begin() + static_cast<std::ptrdiff_t>(row * SemanticModelInput::width);
      const bool likes = std::find(begin, begin + SemanticModelInput::width, liked) != begin + SemanticModelInput::width;
      std::fill_n(values.begin() + static_cast<std::ptrdiff_t>(row * SemanticModelInput::width),
                  SemanticModelInput::width, likes ? -0.1 : -2.0);
    }
    return SemanticModelOutputs{{"token_log_probs", values}};
  });
  makeRanker = [&](const std::filesystem::path& folder) {
    return MacSemanticRanker::make(folder, {model.loader(), &work, &queue});
  };
  compose();
  waitForTheRerank();
  work.drain();
  queue.drain();
  EXPECT_EQ(texts(), (std::vector<std::string>{"拟好", "你好", "泥号"}));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(driver->session->modelMetrics().available);
  EXPECT_EQ(driver->session->modelMetrics().batches, 1);
  EXPECT_EQ(model.inputs().size(), 1u);
  // The session and its ranker go before the model and the queue they use.
  driver.reset();
}

}  // namespace
}  // namespace quillix
