#include "platform/imk/ibus/ibus_lookup_candidates.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quillix::imk {
namespace {

// Fourteen rows in pages of six: 0-5, 6-11, 12-13. IBus counts a click
// within the page it was sent, which the moves before it choose.
TEST(IBusLookupCandidates, AClickChoosesTheRowOfThePageTheMovesLeftShown) {
  using Candidates = IBusLookupCandidates;
  struct Case {
    const char* name;
    std::function<void(Candidates&)> moves;
    guint click;
    std::string chosen;
  };
  const auto times = [](int count, void (Candidates::*move)()) {
    return [=](Candidates& table) {
      for (int i = 0; i < count; ++i) (table.*move)();
    };
  };
  const std::vector<Case> cases = {
      {"no move", [](Candidates&) {}, 2, "r2"},
      {"the next page", times(1, &Candidates::pageDown), 2, "r8"},
      {"the short last page", times(2, &Candidates::pageDown), 1, "r13"},
      {"past the last row of the short page", times(2, &Candidates::pageDown), 2, ""},
      {"no page after the last", times(3, &Candidates::pageDown), 0, "r12"},
      {"no page before the first", times(1, &Candidates::pageUp), 0, "r0"},
      {"six rows on is the next page", times(6, &Candidates::cursorDown), 0, "r6"},
      {"no row before the first", times(1, &Candidates::cursorUp), 0, "r0"},
      {"no row after the last", times(20, &Candidates::cursorDown), 1, "r13"},
      {"a page back from the selection",
       [](Candidates& table) {
         table.selectCandidate(9);
         table.pageUp();
       },
       5, "r5"},
      {"a page on from the fifth row reaches the short page",
       [&](Candidates& table) {
         times(4, &Candidates::cursorDown)(table);
         times(2, &Candidates::pageDown)(table);
       },
       0, "r12"},
      {"new rows start on the first page",
       [](Candidates& table) {
         table.pageDown();
         table.update({"s0", "s1", "s2"});
       },
       1, "s1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Candidates table;
    std::vector<std::string> rows;
    for (int i = 0; i < 14; ++i) rows.push_back("r" + std::to_string(i));
    table.setSelectionKeys({18, 19, 20, 21, 23, 22});
    table.update(rows);
    table.show(SystemCandidates::Location::belowText);
    std::string chosen;
    table.selected = [&](const std::string& text) { chosen = text; };
    c.moves(table);
    table.clicked(c.click);
    EXPECT_EQ(chosen, c.chosen);
  }
}

}  // namespace
}  // namespace quillix::imk
