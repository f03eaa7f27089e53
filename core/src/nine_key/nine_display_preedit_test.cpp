#include "nine_key/nine_display_preedit.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/core/bridge_test_support.h"

namespace quillix::bridge {
namespace {

struct AbbreviationCase {
  const char* reading;
  const char* code;
  const char* expected;
};

class AbbreviatedNineReading : public ::testing::TestWithParam<AbbreviationCase> {};

TEST_P(AbbreviatedNineReading, SpellsTheDigitsWithSyllablesInitialsOrACutSyllable) {
  EXPECT_EQ(abbreviated_nine_reading(GetParam().reading, GetParam().code), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AbbreviatedNineReading,
    ::testing::Values(AbbreviationCase{"ni hao", "64", "ni"}, AbbreviationCase{"ni hao", "642", "n ha"},
                      AbbreviationCase{"ni hao", "644", "ni h"}, AbbreviationCase{"ni hao", "6442", "ni ha"},
                      AbbreviationCase{"ni hao", "64426", "ni hao"}, AbbreviationCase{"ni hao ma", "646", "n h m"},
                      AbbreviationCase{"ni hao", "44", ""}, AbbreviationCase{"ni hao", "", ""},
                      AbbreviationCase{"Ni hao", "64", ""}, AbbreviationCase{"nue", "683", ""}));

using NineDisplayPreedit = testing::NineKeyBridgeTest;

TEST_F(NineDisplayPreedit, ShowsTheCandidateReadingCutToTheDigits) {
  type("64426");
  EXPECT_STREQ(qx_nine_display_preedit(session_, "ni'hao"), "ni hao");
  qx_clear(session_);
  type("644");
  EXPECT_STREQ(qx_nine_display_preedit(session_, "ni'hao"), "ni h");
  EXPECT_STREQ(qx_nine_readable_preedit(session_, "ni'hao"), "ni h");
}

TEST_F(NineDisplayPreedit, DisplayFormLooksForACandidateReadingThatCoversTheDigits) {
  type("64");
  EXPECT_STREQ(qx_nine_display_preedit(session_, "lv"), "ni");
}

TEST_F(NineDisplayPreedit, ReadableFormShowsDigitsAsAnEllipsis) {
  type("64");
  EXPECT_STREQ(qx_nine_readable_preedit(session_, "lv"), "\xE2\x80\xA6");
  qx_clear(session_);
  type("ni'64");
  EXPECT_STREQ(qx_nine_readable_preedit(session_, ""), "ni \xE2\x80\xA6");
  qx_clear(session_);
  // A separator inside a run of digits does not start a second ellipsis.
  type("64'42");
  EXPECT_STREQ(qx_nine_readable_preedit(session_, ""), "\xE2\x80\xA6");
}

TEST_F(NineDisplayPreedit, RememberedPathIsShownWholeWithUmlauts) {
  type("5873");
  auto& s = snapshot();
  s.nine_path = {"lv se", "5873", "绿色"};
  s.nine_path_prefix = s.selected_prefix;
  EXPECT_STREQ(qx_nine_display_preedit(session_, "lv'se"), "l\xC3\xBC se");
}

TEST_F(NineDisplayPreedit, PinyinSessionShowsItsPreeditUnchanged) {
  ASSERT_TRUE(qx_set_nine_key(session_, 0));
  type("nihao");
  EXPECT_EQ(std::string(qx_nine_display_preedit(session_, "ni hao")), snapshot().preedit);
  EXPECT_STREQ(qx_nine_display_preedit(session_ + 3, "ni hao"), "");
}

}  // namespace
}  // namespace quillix::bridge
