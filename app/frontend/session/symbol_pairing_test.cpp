#include "app/frontend/session/symbol_pairing.h"

#include <gtest/gtest.h>

#include <string>

#include "app/frontend/controller/imk_client.h"
#include "testing/scripted_text_client.h"

namespace quillix {
namespace {

using Context = SymbolPairing::EditContext;
using Proof = SymbolPairing::ContextProof;

TEST(SymbolPairingPlan, OnlyTheTwelveOpeningsArePaired) {
  EXPECT_EQ(SymbolPairing::pairs().size(), 12u);
  struct Case {
    std::string typed;
    bool autoPair;
    bool caretInside;
    std::string text;
    std::int64_t caretBack;
  };
  const Case cases[] = {
      {"(", true, true, "()", 1},       {"(", true, false, "()", 0},  {"(", false, true, "(", 0},
      {"“", true, true, "“”", 1},       {"\"", true, true, "\"\"", 1}, {"【", true, true, "【】", 1},
      {"'", true, true, "'", 0},        {"<", true, true, "<", 0},    {")", true, true, ")", 0},
      {"》", true, true, "》", 0},
  };
  for (const auto& c : cases) {
    const auto plan = SymbolPairing::plan(c.typed, c.autoPair, c.caretInside);
    EXPECT_EQ(plan.text, c.text) << c.typed;
    EXPECT_EQ(plan.caretBack, c.caretBack) << c.typed;
  }
}

TEST(SymbolPairingProof, EveryFieldTellsTwoStatesApart) {
  const Context base{"doc", 3, "abc", ""};
  EXPECT_EQ(Proof(base), Proof(Context{"doc", 3, "abc", ""}));
  EXPECT_NE(Proof(base), Proof(Context{"other", 3, "abc", ""}));
  EXPECT_NE(Proof(base), Proof(Context{"doc", 4, "abc", ""}));
  EXPECT_NE(Proof(base), Proof(Context{"doc", std::nullopt, "abc", ""}));
  EXPECT_NE(Proof(base), Proof(Context{"doc", 3, "abd", ""}));
  EXPECT_NE(Proof(base), Proof(Context{"doc", 3, "abc", "x"}));
  EXPECT_EQ(Proof(Context{"doc", std::nullopt, "", ""}), Proof(Context{"doc", std::nullopt, "", ""}));
}

TEST(EmptyPairDeletion, ArmingIsRefusedForAnythingButAFreshOneUnitPair) {
  const Context before{"doc", 0, "", ""};
  struct Case {
    const char* name;
    std::string opening;
    SymbolPairing::Plan plan;
    std::optional<Context> before;
    bool staleToken;
  };
  const Case cases[] = {
      {"no context", "(", {"()", 1}, std::nullopt, false},
      {"a stale token", "(", {"()", 1}, before, true},
      {"not an opening", "'", {"''", 1}, before, false},
      {"a single symbol", "(", {"(", 0}, before, false},
      {"caret moved two back", "(", {"()", 2}, before, false},
      {"an impossible caret", "(", {"()", 1}, Context{"doc", -1, "", ""}, false},
  };
  for (const auto& c : cases) {
    SymbolPairing::EmptyPairDeletion deletion;
    const auto token = deletion.generation();
    if (c.staleToken) deletion.disarm();
    EXPECT_FALSE(deletion.arm(c.opening, c.plan, c.before, token)) << c.name;
    EXPECT_FALSE(deletion.plan()) << c.name;
  }
}

TEST(EmptyPairDeletion, ConsumingEndsTheArmingWhateverItFinds) {
  SymbolPairing::EmptyPairDeletion deletion;
  ASSERT_TRUE(deletion.arm("(", {"()", 1}, Context{"doc", 5, "hello", ""}, 0));
  EXPECT_FALSE(deletion.consume(Context{"doc", 6, "hello(", ""}));
  EXPECT_FALSE(deletion.plan());
  EXPECT_EQ(deletion.generation(), 1u);

  ASSERT_TRUE(deletion.arm("(", {"()", 1}, Context{"doc", 5, "hello", ""}, 1));
  const auto plan = deletion.consume(Context{"doc", 6, "hello(", ")"});
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->atEnd.position, 7);
  EXPECT_EQ(plan->pairUTF16Length, 2);
  EXPECT_EQ(deletion.generation(), 2u);
}

// The proof armed after a long line equals what the client shows right
// after the insertion: each side is cut from the whole text.
TEST(EmptyPairDeletion, TheArmedProofMatchesTheFieldAfterALongLine) {
  const std::string line(20, 'x');
  testing::ScriptedTextClient text(line);
  text.select({20, 0});
  IMKClient client(text, std::nullopt);
  const auto before = client.symbolPairContext();
  ASSERT_TRUE(before);
  EXPECT_EQ(before->before, std::string(16, 'x'));
  client.insertPair("()", 1);
  SymbolPairing::EmptyPairDeletion deletion;
  ASSERT_TRUE(deletion.arm("(", {"()", 1}, before, 0));
  EXPECT_EQ(deletion.plan()->expected, Proof(*client.symbolPairContext()));
}

TEST(SymbolPairContext, OnlyAnEmptyCaretInAnOpenFieldHasOne) {
  struct Case {
    const char* name;
    std::function<void(testing::ScriptedTextClient&)> arrange;
  };
  const Case cases[] = {
      {"a selection", [](auto& t) { t.select({1, 2}); }},
      {"marked text", [](auto& t) { t.setMarkedText("ni", {2, 0}, {3, 0}); }},
      {"a protected field", [](auto& t) { t.secure = true; }},
      {"a client that does not answer", [](auto& t) { t.answersSubstrings = false; }},
      {"an answer cut short", [](auto& t) { t.droppedUnits = 1; }},
  };
  for (const auto& c : cases) {
    testing::ScriptedTextClient text("abcdef");
    text.select({3, 0});
    c.arrange(text);
    IMKClient client(text, std::nullopt);
    EXPECT_FALSE(client.symbolPairContext()) << c.name;
  }
  testing::ScriptedTextClient text("a👍🏽bc");
  text.select({5, 0});
  IMKClient client(text, std::nullopt);
  const auto context = client.symbolPairContext();
  ASSERT_TRUE(context);
  EXPECT_EQ(context->before, "a👍🏽");
  EXPECT_EQ(context->after, "bc");
  EXPECT_EQ(context->position, 5);
}

}  // namespace
}  // namespace quillix
