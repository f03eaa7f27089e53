#include "app/frontend/semantic/mac_semantic_ranker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "app/frontend/semantic/semantic_vocabulary.h"
#include "platform/dispatch/main_queue.h"
#include "testing/manual_queue.h"
#include "testing/scripted_semantic_model.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

using testing::vocabularyCharacter;
using testing::vocabularyId;
using Item = MacSemanticRanker::Item;
using Scores = MacSemanticRanker::Scores;
using Metrics = MacSemanticRanker::Metrics;

// `count` characters of the vocabulary from the `first`-th on.
std::string text(std::size_t first, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += vocabularyCharacter(first + i);
  return out;
}

std::vector<std::int32_t> ids(std::size_t first, std::size_t count) {
  std::vector<std::int32_t> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(vocabularyId(first + i));
  return out;
}

std::vector<std::int32_t> joined(std::initializer_list<std::vector<std::int32_t>> parts) {
  std::vector<std::int32_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A character outside the generated vocabulary.
const std::string unlisted = "\xF0\xA0\x80\x80";  // U+20000

struct Answer {
  Scores scores;
  Metrics metrics;
};

class RankerTest : public ::testing::Test {
 protected:
  RankerTest() {
    std::filesystem::create_directories(directory / "MacBERT.mlmodelc");
    testing::writeVocabulary(directory / "vocab.txt", testing::vocabularyLines());
  }

  std::shared_ptr<MacSemanticRanker> makeRanker() {
    return MacSemanticRanker::make(directory, {model.loader(), &work, &main});
  }

  // Asks, and records the answer that reaches the main queue.
  void ask(MacSemanticRanker& ranker, const std::vector<Item>& items, const std::string& before = "",
           const std::string& after = "", std::optional<Answer>* into = nullptr) {
    auto* target = into ? into : &answer;
    ranker.evaluate(items, before, after, [target](const Scores& scores, const Metrics& metrics) {
      *target = Answer{scores, metrics};
    });
  }
  void pump() {
    work.drain();
    main.drain();
  }
  // One request, scored and answered, with a fresh answer.
  void scoreOnce(MacSemanticRanker& ranker, const std::vector<Item>& items = {{"a", text(0, 2)}}) {
    answer.reset();
    ask(ranker, items);
    pump();
  }
  // The row `row` of evaluation `n` as laid out: its ids up to the mask's end.
  std::vector<std::int32_t> laidOutRow(std::size_t n, std::size_t row) const {
    const auto input = model.inputs().at(n);
    std::vector<std::int32_t> out;
    for (std::size_t i = 0; i < SemanticModelInput::width; ++i) {
      const auto at = row * SemanticModelInput::width + i;
      if (input.attentionMask[at] == 1) out.push_back(input.inputIds[at]);
      else EXPECT_EQ(input.inputIds[at], 0) << "padding at " << i;
    }
    return out;
  }

  testing::TemporaryHome home;
  std::filesystem::path directory = home.root() / "semantic-mac";
  testing::ScriptedSemanticModel model;
  testing::ManualQueue work;
  testing::ManualQueue main;
  std::optional<Answer> answer;
};

TEST_F(RankerTest, ScoresOnlyTheFirstTwelveItemsThatFitTheModel) {
  auto ranker = makeRanker();
  std::vector<Item> items = {{"one character", text(0, 1)},
                             {"33 characters", text(0, 33)},
                             {"unlisted character", text(0, 1) + unlisted},
                             {"32 characters", text(0, 32)}};
  for (int i = 0; items.size() < 12; ++i) items.push_back({"row " + std::to_string(i), text(i, 2)});
  items.push_back({"thirteenth", text(50, 2)});
  ask(*ranker, items);
  pump();

  ASSERT_TRUE(answer);
  Scores::key_compare less;
  std::vector<std::string> scored;
  for (const auto& [id, score] : answer->scores) scored.push_back(id);
  std::vector<std::string> expected = {"32 characters"};
  for (int i = 0; i < 8; ++i) expected.push_back("row " + std::to_string(i));
  std::sort(expected.begin(), expected.end(), less);
  EXPECT_EQ(scored, expected);
  EXPECT_EQ(answer->metrics.batches, 3);
  EXPECT_TRUE(answer->metrics.available);
  EXPECT_GT(answer->metrics.footprintMB, 0);
  EXPECT_EQ(model.computeUnits(), std::vector<int>{3});
  // No context: each candidate starts at position 1, in row order; the
  // positional script gives row r position p the value -r - (p + 1) / 10.
  EXPECT_DOUBLE_EQ(answer->scores.at("row 0"), -1 - 0.25);
  EXPECT_DOUBLE_EQ(answer->scores.at("32 characters"), -(0.2 + 3.3) / 2);
}

TEST_F(RankerTest, LaysOutEachRowAsMuchContextAsFitsAroundItsCandidate) {
  struct Case {
    const char* name;
    std::size_t beforeLength;
    std::size_t candidateLength;
    std::size_t afterLength;
    std::size_t keptBefore;
    std::size_t keptAfter;
  };
  const Case cases[] = {
      {"a long text before is cut to its last 20", 30, 2, 20, 20, 20},
      {"a 32-character candidate keeps 7 each side", 20, 32, 20, 7, 7},
      {"little after: the text before takes the rest", 20, 32, 3, 11, 3},
      {"little before: the text after takes the rest", 2, 32, 20, 2, 12},
      {"no context", 0, 5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ranker = makeRanker();
    const std::size_t evaluation = model.inputs().size();
    // Before the caret: characters 1000…, the candidate 2000…, after 3000….
    ask(*ranker, {{"c", text(2000, c.candidateLength)}}, text(1000, c.beforeLength), text(3000, c.afterLength));
    pump();
    ASSERT_EQ(model.inputs().size(), evaluation + 1);
    const auto expected = joined({{SemanticVocabulary::classId},
                                  ids(1000 + c.beforeLength - c.keptBefore, c.keptBefore),
                                  ids(2000, c.candidateLength),
                                  ids(3000, c.keptAfter),
                                  {SemanticVocabulary::separatorId}});
    EXPECT_EQ(laidOutRow(evaluation, 0), expected);
    // A row without a candidate holds the context alone.
    EXPECT_EQ(laidOutRow(evaluation, 1).size(),
              2 + std::min<std::size_t>(c.beforeLength, 20) + std::min<std::size_t>(c.afterLength, 20));
  }
}

TEST_F(RankerTest, ContextCharactersMissingFromTheVocabularyAreUnknownTokens) {
  auto ranker = makeRanker();
  ask(*ranker, {{"c", text(0, 2)}}, unlisted + text(5, 1), text(6, 1) + unlisted);
  pump();
  EXPECT_EQ(laidOutRow(0, 0),
            joined({{SemanticVocabulary::classId, SemanticVocabulary::unknownId},
                    ids(5, 1), ids(0, 2), ids(6, 1),
                    {SemanticVocabulary::unknownId, SemanticVocabulary::separatorId}}));
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->scores.contains("c"));
}

TEST_F(RankerTest, OnlyTheNewestRequestIsAnswered) {
  auto ranker = makeRanker();
  std::optional<Answer> first;
  std::optional<Answer> second;

  ask(*ranker, {{"a", text(0, 2)}}, "", "", &first);
  ask(*ranker, {{"b", text(2, 2)}}, "", "", &second);
  pump();
  EXPECT_FALSE(first);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->scores.contains("b"));
  EXPECT_EQ(model.inputs().size(), 1u);

  // Scored, but a newer request comes before the answer is delivered.
  first.reset();
  second.reset();
  ask(*ranker, {{"a", text(0, 2)}}, "", "", &first);
  work.drain();
  ask(*ranker, {{"b", text(2, 2)}}, "", "", &second);
  pump();
  EXPECT_FALSE(first);
  EXPECT_TRUE(second);

  // Cancelled before the queue takes it, or after it was scored.
  first.reset();
  ask(*ranker, {{"a", text(0, 2)}}, "", "", &first);
  ranker->cancel();
  pump();
  ask(*ranker, {{"a", text(0, 2)}}, "", "", &first);
  work.drain();
  ranker->cancel();
  main.drain();
  EXPECT_FALSE(first);
}

TEST_F(RankerTest, ANewerRequestCutsTheOlderOneShortBetweenBatches) {
  auto ranker = makeRanker();
  std::vector<Item> items;
  for (int i = 0; i < 12; ++i) items.push_back({std::to_string(i), text(i, 2)});
  std::optional<Answer> second;
  model.setScript([&](const SemanticModelInput& input, std::size_t evaluation) {
    if (evaluation == 0) ranker->cancel();
    return testing::ScriptedSemanticModel::positional(input);
  });
  ask(*ranker, items);
  pump();
  EXPECT_EQ(model.inputs().size(), 1u);
  EXPECT_FALSE(answer);
}

TEST_F(RankerTest, ADamagedVocabularyOrModelFailsTheLoadForTheRankersLife) {
  auto lines = [](auto change) {
    auto all = testing::vocabularyLines();
    change(all);
    return all;
  };
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> damage;
  };
  const auto write = [](std::vector<std::string> content) {
    return [content](const std::filesystem::path& folder) { testing::writeVocabulary(folder / "vocab.txt", content); };
  };
  const Case cases[] = {
      {"21,127 lines", write(testing::vocabularyLines(21127))},
      {"21,129 lines", write(lines([](auto& all) { all.push_back("尾"); }))},
      {"[SEP] not at id 102", write(lines([](auto& all) { std::swap(all[102], all[103]); }))},
      {"[CLS] not at id 101", write(lines([](auto& all) { all[101] = "[cls]"; }))},
      {"a repeated line", write(lines([](auto& all) { all[500] = all[501]; }))},
      {"no vocabulary", [](const std::filesystem::path& folder) { std::filesystem::remove(folder / "vocab.txt"); }},
      {"a vocabulary above 1 MiB",
       [](const std::filesystem::path& folder) {
         auto all = testing::vocabularyLines();
         all.back() += std::string((1 << 20), 'x');
         testing::writeVocabulary(folder / "vocab.txt", all);
       }},
      {"a vocabulary that is no UTF-8", write(lines([](auto& all) { all[400] = "\xFF"; }))},
      {"no model folder",
       [](const std::filesystem::path& folder) { std::filesystem::remove_all(folder / "MacBERT.mlmodelc"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::writeVocabulary(directory / "vocab.txt", testing::vocabularyLines());
    std::filesystem::create_directories(directory / "MacBERT.mlmodelc");
    c.damage(directory);
    auto ranker = makeRanker();
    scoreOnce(*ranker, {{"a", text(0, 2)}, {"b", text(2, 2)}});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->scores.empty());
    EXPECT_FALSE(answer->metrics.available);
    EXPECT_EQ(answer->metrics.batches, 0);

    // Mended files are not looked at again by this ranker.
    testing::writeVocabulary(directory / "vocab.txt", testing::vocabularyLines());
    std::filesystem::create_directories(directory / "MacBERT.mlmodelc");
    const auto loads = model.loads();
    scoreOnce(*ranker);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->scores.empty());
    EXPECT_FALSE(answer->metrics.available);
    EXPECT_EQ(model.loads(), loads);
  }
  EXPECT_TRUE(model.inputs().empty());
}

TEST_F(RankerTest, AVocabularyWithBlankAndWindowsLineEndsLoads) {
  auto all = testing::vocabularyLines();
  std::ofstream out(directory / "vocab.txt", std::ios::binary | std::ios::trunc);
  for (std::size_t i = 0; i < all.size(); ++i) out << all[i] << (i % 2 ? "\r\n" : "\n\n");
  out.close();
  auto ranker = makeRanker();
  ask(*ranker, {{"a", text(0, 2)}});
  pump();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->scores.contains("a"));
  EXPECT_EQ(laidOutRow(0, 0), joined({{101}, ids(0, 2), {102}}));
}

TEST_F(RankerTest, AFailingLoaderLeavesEveryRequestUnscored) {
  model.failLoads();
  auto ranker = makeRanker();
  for (int i = 0; i < 2; ++i) {
    scoreOnce(*ranker);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->scores.empty());
    EXPECT_FALSE(answer->metrics.available);
  }
  EXPECT_EQ(model.loads(), 1);
}

TEST_F(RankerTest, ThisPlatformsLoaderGivesNoModel) {
  auto ranker = MacSemanticRanker::make(directory, {nullptr, &work, &main});
  for (int i = 0; i < 2; ++i) {
    scoreOnce(*ranker, {{"a", text(0, 2)}, {"b", text(2, 2)}});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->scores.empty());
    EXPECT_FALSE(answer->metrics.available);
  }
}

TEST_F(RankerTest, ABadBatchGivesNoScoresAndTheRestStillRun) {
  std::vector<Item> items;
  for (int i = 0; i < 12; ++i) items.push_back({std::to_string(i), text(i, 2)});
  const auto withValues = [](std::vector<double> values) {
    return SemanticModelOutputs{{"token_log_probs", std::move(values)}};
  };
  struct Case {
    const char* name;
    testing::ScriptedSemanticModel::Script second;
    std::vector<std::string> scored;
    std::int64_t batches;
    std::size_t evaluations;
  };
  const std::vector<std::string> firstAndLast = {"0", "1", "10", "11", "2", "3", "8", "9"};
  const Case cases[] = {
      {"191 numbers", [&](auto&, auto) { return withValues(std::vector<double>(191, -1)); }, firstAndLast, 2, 3},
      {"193 numbers", [&](auto&, auto) { return withValues(std::vector<double>(193, -1)); }, firstAndLast, 2, 3},
      {"another output", [](auto&, auto) { return SemanticModelOutputs{{"logits", std::vector<double>(192)}}; },
       firstAndLast, 2, 3},
      {"an evaluation error ends the request",
       [](auto&, auto) -> SemanticModelOutputs { fail(SemanticModelError::evaluationFailed); },
       {"0", "1", "2", "3"}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScriptedSemanticModel scripted;
    scripted.setScript([&](const SemanticModelInput& input, std::size_t evaluation) {
      return evaluation == 1 ? c.second(input, evaluation) : testing::ScriptedSemanticModel::positional(input);
    });
    auto ranker = MacSemanticRanker::make(directory, {scripted.loader(), &work, &main});
    scoreOnce(*ranker, items);
    ASSERT_TRUE(answer);
    std::vector<std::string> scored;
    for (const auto& [id, score] : answer->scores) scored.push_back(id);
    EXPECT_EQ(scored, c.scored);
    EXPECT_EQ(answer->metrics.batches, c.batches);
    EXPECT_EQ(scripted.inputs().size(), c.evaluations);
  }
}

TEST_F(RankerTest, AnItemWithANonFiniteValueIsLeftOutAndItsBatchScored) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = -std::numeric_limits<double>::infinity();
  model.setScript([&](const SemanticModelInput& input, std::size_t) {
    auto outputs = testing::ScriptedSemanticModel::positional(input);
    auto& values = outputs.begin()->second;
    values[0 * 48 + 2] = nan;       // row 0, its second character
    values[2 * 48 + 1] = infinity;  // row 2, its first character
    values[3 * 48 + 5] = nan;       // row 3, past its candidate
    return outputs;
  });
  auto ranker = makeRanker();
  ask(*ranker, {{"a", text(0, 2)}, {"b", text(2, 2)}, {"c", text(4, 2)}, {"d", text(6, 2)}});
  pump();
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->scores.contains("a"));
  EXPECT_FALSE(answer->scores.contains("c"));
  EXPECT_DOUBLE_EQ(answer->scores.at("b"), -1.25);
  EXPECT_DOUBLE_EQ(answer->scores.at("d"), -3.25);
  EXPECT_EQ(answer->metrics.batches, 1);
}

TEST_F(RankerTest, TheModelIsDroppedOnlyAfterAMinuteWithoutRequests) {
  auto ranker = makeRanker();
  scoreOnce(*ranker);
  ASSERT_EQ(model.loads(), 1);

  ranker->releaseAfterIdle();
  work.advance(dispatch::seconds(59));
  scoreOnce(*ranker);
  work.advance(dispatch::seconds(1));
  scoreOnce(*ranker);
  EXPECT_EQ(model.loads(), 1);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->metrics.available);

  // A cancellation also counts as activity.
  ranker->releaseAfterIdle();
  ranker->cancel();
  work.advance(dispatch::seconds(60));
  scoreOnce(*ranker);
  EXPECT_EQ(model.loads(), 1);

  ranker->releaseAfterIdle();
  work.advance(dispatch::seconds(60));
  scoreOnce(*ranker);
  EXPECT_EQ(model.loads(), 2);
}

TEST_F(RankerTest, ARankerGoneBeforeItsAnswerRunsNoCompletion) {
  auto ranker = makeRanker();
  ask(*ranker, {{"a", text(0, 2)}});
  work.drain();
  ranker.reset();
  main.drain();
  EXPECT_FALSE(answer);
}

TEST(MacSemanticRanker, AnswersOnTheMainQueueFromItsOwnThread) {
  testing::TemporaryHome home;
  const auto directory = home.root() / "semantic-mac";
  std::filesystem::create_directories(directory / "MacBERT.mlmodelc");
  testing::writeVocabulary(directory / "vocab.txt", testing::vocabularyLines());
  testing::ScriptedSemanticModel model;
  auto ranker = MacSemanticRanker::make(directory, {model.loader(), nullptr, nullptr});
  std::optional<Scores> scores;
  bool onMain = false;
  for (int i = 0; i < 3; ++i) {
    ranker->evaluate({{"a", text(i, 2)}, {"b", text(i + 1, 3)}}, text(100, 5), text(200, 5),
                     [&](const Scores& answered, const Metrics&) {
                       onMain = dispatch::MainQueue::shared().isCurrent();
                       scores = answered;
                     });
  }
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return scores.has_value(); }, std::chrono::seconds(60)));
  EXPECT_TRUE(onMain);
  EXPECT_EQ(scores->size(), 2u);

  // Destroyed with a request in flight: nothing answers afterwards.
  scores.reset();
  ranker->evaluate({{"a", text(0, 2)}}, "", "", [&](const Scores& answered, const Metrics&) { scores = answered; });
  ranker.reset();
  dispatch::MainQueue::shared().drain();
  EXPECT_FALSE(scores);
}

}  // namespace
}  // namespace quillix
