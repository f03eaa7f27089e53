#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/frontend/session/key_symbols.h"
#include "testing/candidate_session_fixture.h"

namespace quillix {
namespace {

using testing::CandidateSessionFixture;
using testing::InputSessionDriver;

class SessionPairing : public ::testing::Test, protected CandidateSessionFixture {
 protected:
  bool backSpace() { return driver->press(std::nullopt, testing::deleteCode); }
};

TEST_F(SessionPairing, TheBackSpaceRightAfterAPairDeletesItOnlyWhileItIsEmptyAndUntouched) {
  struct Case {
    const char* name;
    MacInputSession::PairingSettings settings;
    std::string line;
    std::function<void(InputSessionDriver&)> keys;
    std::string typed;
    std::int64_t caret;
    bool backSpaceConsumed;
    std::string after;
  };
  const auto opening = [](InputSessionDriver& d) { EXPECT_TRUE(d.press("(")); };
  const Case cases[] = {
      {"both preferences on", {true, true}, "", opening, "()", 1, true, ""},
      {"caret after the pair", {true, false}, "", opening, "()", 2, true, ""},
      {"pairing off", {false, true}, "", opening, "(", 1, false, "("},
      {"a line of 20 characters", {true, true}, std::string(20, 'x'), opening, std::string(20, 'x') + "()", 21, true,
       std::string(20, 'x')},
      {"two openings", {true, true}, "", [](auto& d) { d.press("("), d.press("("); }, "(())", 2, true, "()"},
      {"a click elsewhere", {true, true}, "ab", [](auto& d) { d.press("("), d.text.select({0, 0}); }, "ab()", 0,
       false, "ab()"},
  };
  for (const auto& c : cases) {
    pairing = c.settings;
    start();
    driver->text.setText(c.line, static_cast<std::int64_t>(c.line.size()));
    c.keys(*driver);
    EXPECT_EQ(driver->text.text(), c.typed) << c.name;
    EXPECT_EQ(driver->text.selection(), (imk::Range{c.caret, 0})) << c.name;
    EXPECT_EQ(backSpace(), c.backSpaceConsumed) << c.name;
    EXPECT_EQ(driver->text.text(), c.after) << c.name;
    EXPECT_FALSE(driver->session->emptySymbolPair().plan()) << c.name;
  }
}

TEST_F(SessionPairing, ALetterAfterTheOpeningLeavesThePairToOrdinaryBackSpace) {
  auto& d = start();
  d.press("(");
  ASSERT_TRUE(d.press("a"));
  EXPECT_FALSE(d.session->emptySymbolPair().plan());
  backSpace();
  EXPECT_EQ(harness.onlySession().keys.back(), key_symbols::backSpace);
  EXPECT_EQ(d.text.text(), "(a)");
}

TEST_F(SessionPairing, AProtectedFieldGetsThePairButNothingIsArmed) {
  auto& d = start();
  d.text.secure = true;
  EXPECT_TRUE(d.press("("));
  EXPECT_EQ(d.text.text(), "()");
  EXPECT_EQ(d.text.selection(), (imk::Range{1, 0}));
  EXPECT_FALSE(d.session->emptySymbolPair().plan());
}

TEST_F(SessionPairing, TypingAnOpeningFinishesTheCompositionFirst) {
  auto& d = start();
  ASSERT_TRUE(d.type("ni"));
  EXPECT_TRUE(d.press("【"));
  EXPECT_EQ(d.text.text(), "ni【】");
  EXPECT_TRUE(d.session->emptySymbolPair().plan());
  EXPECT_EQ(engine->rawInput(), "");
  EXPECT_TRUE(backSpace());
  EXPECT_EQ(d.text.text(), "ni");
}

TEST_F(SessionPairing, ClosingSymbolsAndUnpairedMarksAreNeverPaired) {
  auto& d = start();
  for (const std::string mark : {"'", "<", ")"}) {
    d.press(mark);
    EXPECT_FALSE(d.session->emptySymbolPair().plan()) << mark;
    EXPECT_EQ(d.text.text().find(mark + ")"), std::string::npos) << mark;
  }
}

}  // namespace
}  // namespace quillix
