#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/frontend/session/key_symbols.h"
#include "testing/candidate_session_fixture.h"

namespace quillix {
namespace {

using testing::CandidateSessionFixture;

class CandidateRows : public ::testing::Test, protected CandidateSessionFixture {
 protected:
  testing::InputSessionDriver& composeWith(int rows, DesktopCandidateLayout layout = {}) {
    auto& d = start(layout);
    offer(numberedRows(rows));
    EXPECT_TRUE(d.type("ni"));
    d.session->refreshRows();
    return d;
  }
  bool press(std::int64_t keyCode) { return driver->press(std::nullopt, keyCode); }
  std::int64_t selected() const { return driver->session->selectedIndex(); }
};

TEST_F(CandidateRows, TheFirstBatchIsThirtySixRowsOrOneGridPage) {
  auto& d = start();
  offer(numberedRows(200));
  struct Case {
    DesktopCandidateLayout layout;
    std::size_t rows;
  };
  for (const auto& [layout, rows] : {Case{{6, 6, 6}, 36}, Case{{9, 9, 9}, 81}, Case{{3, 3, 3}, 36}}) {
    d.session->applyCandidateLayout(layout);
    ASSERT_TRUE(d.type("n"));
    d.session->refreshRows();
    EXPECT_EQ(d.session->rows().size(), rows) << layout.expandedColumns();
  }
  EXPECT_TRUE(std::all_of(harness.onlySession().scanBounds.begin(), harness.onlySession().scanBounds.end(),
                          [](std::int64_t bound) { return bound <= MacInputSession::scanBound; }));
}

TEST_F(CandidateRows, NoMoreThanTheCapIsEverHeld) {
  auto& d = composeWith(1100);
  for (int i = 0; i < 40; ++i) d.session->loadMoreCandidates();
  EXPECT_EQ(d.session->rows().size(), static_cast<std::size_t>(MacInputSession::rowCap));
  EXPECT_EQ(d.session->rows().back().text, "r1023");
}

TEST_F(CandidateRows, DownOpensTheGridThenMovesByAGridRow) {
  auto& d = composeWith(40);
  EXPECT_TRUE(press(testing::downCode));
  EXPECT_TRUE(d.session->expanded());
  EXPECT_EQ(selected(), 0);
  EXPECT_TRUE(press(testing::downCode));
  EXPECT_EQ(selected(), 6);
  EXPECT_EQ(d.session->candidateOffset(), 6);
  EXPECT_TRUE(press(testing::upCode));
  EXPECT_EQ(selected(), 0);
}

TEST_F(CandidateRows, MovingPastTheLoadedRowsLoadsMoreAndStopsAtTheLast) {
  auto& d = composeWith(40);
  ASSERT_EQ(d.session->rows().size(), 36u);
  d.session->highlightCandidate(d.session->rows()[35]);
  EXPECT_TRUE(press(testing::rightCode));
  EXPECT_EQ(d.session->rows().size(), 40u);
  EXPECT_EQ(selected(), 36);
  EXPECT_EQ(d.session->candidateOffset(), 36);
  for (int i = 0; i < 5; ++i) press(testing::rightCode);
  EXPECT_EQ(selected(), 39);
  EXPECT_EQ(d.session->highlightedCandidate()->text, "r39");
}

TEST_F(CandidateRows, PageDownOnTheLastPageChangesNothing) {
  auto& d = composeWith(10);
  EXPECT_TRUE(press(testing::pageDownCode));
  EXPECT_EQ(d.session->candidateOffset(), 6);
  EXPECT_EQ(selected(), 6);
  const auto textBefore = d.text.calls.size();
  EXPECT_TRUE(press(testing::pageDownCode));
  EXPECT_EQ(d.session->candidateOffset(), 6);
  EXPECT_EQ(selected(), 6);
  EXPECT_EQ(d.text.calls.size(), textBefore);
  EXPECT_TRUE(press(testing::pageUpCode));
  EXPECT_EQ(d.session->candidateOffset(), 0);
  EXPECT_EQ(d.session->candidateRows().front().text, "r0");
}

TEST_F(CandidateRows, TogglingKeepsTheHighlightAndRealignsTheLine) {
  auto& d = composeWith(40, {5, 6, 6});
  d.session->highlightCandidate(d.session->rows()[14]);
  EXPECT_EQ(d.session->candidateOffset(), 10);
  d.session->toggleExpanded();
  EXPECT_EQ(d.session->candidateOffset(), 12);
  EXPECT_EQ(selected(), 14);
  d.session->toggleExpanded();
  EXPECT_EQ(d.session->candidateOffset(), 10);
  EXPECT_EQ(d.session->candidateRows().size(), 5u);
  EXPECT_EQ(d.session->candidateRows().front().text, "r10");
}

TEST_F(CandidateRows, EscapeClosesTheGridBeforeItReachesTheEngine) {
  auto& d = composeWith(40);
  press(testing::downCode);
  ASSERT_TRUE(d.session->expanded());
  const auto keysBefore = harness.onlySession().keys.size();
  EXPECT_TRUE(press(testing::escapeCode));
  EXPECT_FALSE(d.session->expanded());
  EXPECT_EQ(harness.onlySession().keys.size(), keysBefore);
}

TEST_F(CandidateRows, DigitsChooseWithinTheCurrentLine) {
  auto& d = composeWith(40);
  press(testing::pageDownCode);
  EXPECT_TRUE(d.press("2"));
  EXPECT_EQ(choices->chosen, std::vector<std::string>{"r7"});
  EXPECT_EQ(d.text.text(), "r7");
}

TEST_F(CandidateRows, ADigitBeyondTheLineIsConsumedWithoutEffect) {
  auto& d = composeWith(3);
  EXPECT_TRUE(d.press("5"));
  EXPECT_TRUE(choices->chosen.empty());
  EXPECT_EQ(engine->rawInput(), "ni");
}

TEST_F(CandidateRows, AnEmptyCompositionHasNoRowsAndClosesTheGrid) {
  auto& d = composeWith(40);
  d.session->toggleExpanded();
  d.press(std::nullopt, testing::returnCode);
  d.session->refreshRows();
  EXPECT_TRUE(d.session->rows().empty());
  EXPECT_FALSE(d.session->expanded());
}

TEST(KeyboardChoice, AMixedEnglishRowIsLeftToTheMouseWhileTypingChinese) {
  InputCandidate plain("你", "ni", 0);
  InputCandidate english("hello", "", candidate_band::mixedEnglish);
  english.latinInput = "hello";
  struct Case {
    std::optional<InputCandidate> row;
    bool englishMode;
    bool selectable;
  };
  for (const auto& [row, englishMode, selectable] :
       {Case{english, false, false}, Case{english, true, true}, Case{plain, false, true}, Case{std::nullopt, false, false}}) {
    EXPECT_EQ(MacInputSession::keyboardSelectable(row, englishMode).has_value(), selectable)
        << (row ? row->text : "none") << " english " << englishMode;
  }
}

}  // namespace
}  // namespace quillix
