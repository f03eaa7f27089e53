#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/key_symbols.h"
#include "testing/core/bridge_test_support.h"

namespace quillix::bridge {
namespace {

using keys::backSpace;

class NineSyllables : public testing::NineKeyBridgeTest {
 protected:

  std::vector<std::string> offers() {
    std::vector<std::string> texts;
    const auto count = qx_nine_syllable_count(session_);
    for (std::uint64_t i = 0; i < count; ++i) texts.emplace_back(qx_nine_syllable_text(session_, i));
    return texts;
  }

  // Takes the offered entry `text`; false when it is not offered.
  bool take(const std::string& text) {
    const auto list = offers();
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i] == text) return qx_nine_select_syllable(session_, i) == 1;
    }
    return false;
  }

  const std::vector<Syllable>& entries() const { return snapshot().syllables; }
};

TEST_F(NineSyllables, WholeSyllablesComeBeforeShorterOnesAndBeginnings) {
  type("64");
  const auto list = offers();
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ((std::vector<std::string>(list.begin(), list.begin() + 2)), (std::vector<std::string>{"ni", "mi"}));
  EXPECT_EQ(list[2], "o");
  EXPECT_EQ((std::vector<std::string>(list.begin() + 3, list.end())), (std::vector<std::string>{"m", "n"}));
  EXPECT_TRUE(entries()[2].complete);
  EXPECT_FALSE(entries()[3].complete);
}

TEST_F(NineSyllables, OneLetterTypedWithOneKeyCountsAsABeginning) {
  type("6");
  offers();
  const auto& list = entries();
  const auto o = std::find_if(list.begin(), list.end(), [](const Syllable& e) { return e.text == "o"; });
  ASSERT_NE(o, list.end());
  EXPECT_FALSE(o->complete);
}

TEST_F(NineSyllables, TypedLettersNarrowTheOffer) {
  type("n4");
  EXPECT_EQ(offers(), (std::vector<std::string>{"ni"}));
  EXPECT_TRUE(entries()[0].complete);
}

TEST_F(NineSyllables, LaterSegmentsAreSpelledAfterTheirApostrophe) {
  type("ni'4");
  const auto list = offers();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(entries()[0].start, 3u);
  EXPECT_EQ(std::find(list.begin(), list.end(), "hao"), list.end());
  EXPECT_NE(std::find(list.begin(), list.end(), "h"), list.end());
}

struct TakeCase {
  const char* typed;
  const char* entry;
  const char* expected;
};

class NineSyllableTaking : public NineSyllables, public ::testing::WithParamInterface<TakeCase> {};

TEST_P(NineSyllableTaking, ReplacesTheDigitsItSpells) {
  type(GetParam().typed);
  ASSERT_TRUE(take(GetParam().entry));
  EXPECT_STREQ(qx_raw_input(session_), GetParam().expected);
  EXPECT_EQ(qx_nine_can_undo_syllable(session_), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, NineSyllableTaking,
                         ::testing::Values(TakeCase{"64", "ni", "ni'"}, TakeCase{"643", "ni", "ni'3"},
                                           TakeCase{"64", "n", "n4"}, TakeCase{"ni'643", "mi", "ni'mi'3"}));

TEST_F(NineSyllables, UndoKeepsWhatWasTypedAfterwardsAndRestoresThePath) {
  type("64");
  auto& s = snapshot();
  s.nine_path = {"ni", "64", "你"};
  s.nine_path_valid = true;
  ASSERT_TRUE(take("ni"));
  EXPECT_TRUE(s.nine_path.reading.empty());
  type("4");
  ASSERT_STREQ(qx_raw_input(session_), "ni'4");
  EXPECT_EQ(qx_nine_undo_syllable(session_), 1);
  EXPECT_STREQ(qx_raw_input(session_), "644");
  EXPECT_EQ(s.nine_path.reading, "ni");
  EXPECT_EQ(s.nine_path.text, "你");
  EXPECT_TRUE(s.nine_path_valid);
  EXPECT_EQ(qx_nine_can_undo_syllable(session_), 0);
}

TEST_F(NineSyllables, BackSpaceRightAfterTakingASyllableTakesItBack) {
  type("64");
  ASSERT_TRUE(take("ni"));
  EXPECT_EQ(qx_process_key(session_, backSpace, 0), 1);
  EXPECT_STREQ(qx_raw_input(session_), "64");
}

struct EditCase {
  const char* name;
  std::size_t caret;  // npos: left at the end
  int key;
  int mask;
  bool kept;
};

class SyllableUndoAfterEditing : public NineSyllables, public ::testing::WithParamInterface<EditCase> {};

// Editing away from the end, or Delete at it, makes the taken syllable's
// record meaningless; typing on at the end, or a key with a modifier, does not.
TEST_P(SyllableUndoAfterEditing, KeepsTheRecordOnlyWhileItStillDescribesTheInput) {
  type("643");
  ASSERT_TRUE(take("ni"));
  if (GetParam().caret != std::string::npos) api().set_caret_pos(session_, GetParam().caret);
  qx_process_key(session_, GetParam().key, GetParam().mask);
  EXPECT_EQ(snapshot().syllable_undo.empty(), !GetParam().kept);
}

constexpr int releaseMask = 1 << 30;

INSTANTIATE_TEST_SUITE_P(
    Cases, SyllableUndoAfterEditing,
    ::testing::Values(EditCase{"DigitInside", 1, '4', 0, false}, EditCase{"BackSpaceInside", 1, backSpace, 0, false},
                      EditCase{"DeleteInside", 1, keys::deleteForward, 0, false},
                      EditCase{"DeleteAtTheEnd", std::string::npos, keys::deleteForward, 0, false},
                      EditCase{"DigitAtTheEnd", std::string::npos, '4', 0, true},
                      EditCase{"ModifiedDigitInside", 1, '4', releaseMask, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NineSyllables, CaretAwayFromTheEndRefusesTakingAndUndo) {
  type("643");
  ASSERT_FALSE(offers().empty());
  api().set_caret_pos(session_, 1);
  EXPECT_EQ(qx_nine_select_syllable(session_, 0), 0);
  api().set_caret_pos(session_, 3);
  ASSERT_TRUE(take("ni"));
  api().set_caret_pos(session_, 1);
  EXPECT_EQ(qx_nine_undo_syllable(session_), 0);
}

TEST_F(NineSyllables, PinyinSessionsOfferNothing) {
  ASSERT_TRUE(qx_set_nine_key(session_, 0));
  type("ni");
  EXPECT_EQ(qx_nine_syllable_count(session_), 0u);
  EXPECT_STREQ(qx_nine_syllable_text(session_, 0), "");
}

}  // namespace
}  // namespace quillix::bridge
