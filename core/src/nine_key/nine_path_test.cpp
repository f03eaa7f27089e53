#include "nine_key/nine_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillix::pinyin {
namespace {

using Parts = std::vector<std::string>;

TEST(NineKeyEncoding, SpellsLowerCaseLettersAndRefusesAnythingElse) {
  struct Case {
    std::string input;
    std::string encoded;
    std::string mixed;
  };
  const std::vector<Case> cases{
      {"ni hao", "64426", "64426"},
      {"ni'hao", "64426", "64426"},
      {"abcdefghijklmnopqrstuvwxyz", "22233344455566677778889999", "22233344455566677778889999"},
      {"Ni", "", ""},
      {"n2", "", "62"},
      {"64'426", "", "64426"},
      {"ni2", "", "642"},
      {"n1", "", ""},
      {"01", "", ""},
      {"你", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_nine(c.input), c.encoded) << c.input;
    EXPECT_EQ(nine_reading(c.input), c.mixed) << c.input;
  }
}

TEST(NineKeyEncoding, SplitsReadingsAtSpacesAndApostrophes) {
  EXPECT_EQ(reading_parts("xi'an"), (Parts{"xi", "an"}));
  EXPECT_EQ(reading_parts("xi an"), (Parts{"xi", "an"}));
  EXPECT_EQ(reading_parts(" xi  an "), (Parts{"xi", "an"}));
  EXPECT_EQ(reading_parts("Xi'An"), (Parts{"xi", "an"}));
  EXPECT_EQ(reading_parts("'ni''hao "), (Parts{"ni", "hao"}));
  EXPECT_EQ(reading_parts("n\xC3\xBC"), (Parts{"n\xC3\xBC"}));
  EXPECT_TRUE(reading_parts("").empty());
  EXPECT_TRUE(reading_parts("''").empty());
}

TEST(NinePathCharacters, SplitsWellFormedTextAndRefusesBrokenSequences) {
  EXPECT_EQ(NinePath::characters("你好"), (Parts{"你", "好"}));
  EXPECT_EQ(NinePath::characters("a\xC3\xBC\xF0\x9F\x98\x80"), (Parts{"a", "\xC3\xBC", "\xF0\x9F\x98\x80"}));
  EXPECT_TRUE(NinePath::characters("").empty());
  EXPECT_TRUE(NinePath::characters("a\xC0").empty());
  EXPECT_TRUE(NinePath::characters("a\xE4\xBD").empty());
  EXPECT_TRUE(NinePath::characters("\xE4\x41\xA0").empty());
  EXPECT_TRUE(NinePath::characters("\xF5\x80\x80\x80").empty());
  // Overlong three-byte forms and surrogates are only split, not judged.
  EXPECT_EQ(NinePath::characters("\xE0\x80\x80\xED\xA0\x80").size(), 2u);
}

TEST(NinePathDistance, IsLevenshteinWithinTheCaps) {
  EXPECT_EQ(NinePath::distance("64", "6"), 1u);
  EXPECT_EQ(NinePath::distance("64426", "64436"), 1u);
  EXPECT_EQ(NinePath::distance("", "644"), 3u);
  EXPECT_EQ(NinePath::distance("kitten", "sitting"), 3u);
  EXPECT_EQ(NinePath::distance(std::string(128, '2'), std::string(130, '2')), 2u);
  EXPECT_EQ(NinePath::distance(std::string(129, '2'), ""), 131u);
  EXPECT_EQ(NinePath::distance("", std::string(131, '2')), 131u);
}

TEST(NinePathPriority, RanksReadingsAgainstThePath) {
  const NinePath path{"ni hao", "", "你好"};
  EXPECT_EQ(path.priority("ni hao"), 0);
  EXPECT_EQ(path.priority("ni'hao"), 0);
  EXPECT_EQ(path.priority("ni"), 1);
  EXPECT_EQ(path.priority("ni hao ma"), 2);
  EXPECT_EQ(path.priority("ni hui"), 2);
  EXPECT_EQ(path.priority(""), 2);
  EXPECT_EQ(NinePath{}.priority("ni"), 2);

  const NinePath haoMa{"hao ma", "", ""};
  EXPECT_EQ(haoMa.priority("hao ma"), 0);
  EXPECT_EQ(haoMa.priority("hao ma ai"), 2);
}

struct Expected {
  std::string reading;
  std::string keys;
  std::string text;
};

void expectPath(const NinePath& path, const Expected& expected) {
  EXPECT_EQ(path.reading, expected.reading);
  EXPECT_EQ(path.keys, expected.keys);
  EXPECT_EQ(path.text, expected.text);
}

TEST(NinePathAdapt, FollowsPendingDigits) {
  struct Case {
    std::string input;
    Expected after;
  };
  const std::vector<Case> cases{
      {"64426", {"ni hao", "", "你好"}},
      {"6442694", {"ni hao", "", "你好"}},
      {"644", {"ni", "64", "你"}},
      {"6442", {"ni", "64", "你"}},
      {"6", {"", "", ""}},
      {"5", {"", "", ""}},
      {"64427", {"", "", ""}},
      {"", {"", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    NinePath path{"ni hao", "", "你好"};
    path.adapt(c.input);
    expectPath(path, c.after);
  }
}

TEST(NinePathAdapt, DropsTextThatDoesNotMatchTheSyllables) {
  NinePath path{"ni hao", "", "你"};
  path.adapt("644");
  expectPath(path, {"ni", "64", ""});
}

TEST(NinePathAdapt, ClearsAMappedPathWhenDigitsAreDeleted) {
  NinePath path{"ni hao", "64436", "你好"};
  path.adapt("644");
  expectPath(path, {"", "", ""});

  NinePath longer{"ni hao", "64436", "你好"};
  longer.adapt("644362");
  expectPath(longer, {"ni hao", "64436", "你好"});
}

TEST(NinePathAdapt, ClearsAnEmptyPath) {
  NinePath path{"", "", "你"};
  path.adapt("64");
  expectPath(path, {"", "", ""});
}

TEST(NinePathConsume, KeepsTheSyllablesAfterASelectionOnABoundary) {
  struct Case {
    std::uint64_t count;
    Expected after;
  };
  const std::vector<Case> cases{
      {2, {"hao", "426", "好"}},
      {3, {"", "", ""}},
      {5, {"", "", ""}},
      {6, {"", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    NinePath path{"ni hao", "", "你好"};
    path.consume(c.count);
    expectPath(path, c.after);
  }
}

TEST(NinePathConsume, ZeroCountKeepsReadingTextAndKeys) {
  NinePath path{"ni hao", "", "你好"};
  path.consume(0);
  EXPECT_EQ(path.reading, "ni hao");
  EXPECT_EQ(path.text, "你好");
  EXPECT_EQ(path.keys.empty() ? path.code() : path.keys, "64426");
}

TEST(NinePathConsume, CutsAMappedPathAtItsOnlyAlignedPoint) {
  NinePath path{"ni hao", "64436", "你好"};
  path.consume(2);
  expectPath(path, {"hao", "436", "好"});
}

TEST(NinePathConsume, ClearsAMappedPathWithoutOneAlignedPoint) {
  // 22 against 2: after one typed digit the alignment may pass through 0 or 1.
  NinePath path{"a", "22", "啊"};
  path.consume(1);
  expectPath(path, {"", "", ""});
}

TEST(NinePathConsume, ClearsAMappedPathBeyondTheComparedLength) {
  std::string reading = "a";
  for (int i = 0; i < 129; ++i) reading += " a";
  NinePath path{reading, std::string(129, '3'), ""};
  path.consume(1);
  expectPath(path, {"", "", ""});
}

TEST(NinePath, ClearEmptiesEveryMember) {
  NinePath path{"ni", "64", "你"};
  path.clear();
  expectPath(path, {"", "", ""});
  EXPECT_EQ((NinePath{"ni hao", "", ""}.code()), "64426");
}

}  // namespace
}  // namespace quillix::pinyin
