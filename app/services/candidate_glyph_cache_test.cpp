#include "app/services/candidate_glyph_cache.h"

#include <gtest/gtest.h>

#include <map>

namespace quillix {
namespace {

class GlyphCache : public ::testing::Test {
 protected:
  int checksOf(const std::string& text) { return checks[text]; }

  std::map<std::string, int> checks;
  CandidateGlyphCache cache{[this](std::string_view text) {
                              checks[std::string(text)]++;
                              return text.size() % 2 == 0;
                            },
                            3};
};

TEST_F(GlyphCache, KeysAreTheLowerCaseHexDigestOfTheUtf8Bytes) {
  EXPECT_EQ(CandidateGlyphCache::keyOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(CandidateGlyphCache::keyOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(GlyphCache, EachTextIsCheckedOnceWhileItsAnswerIsKept) {
  EXPECT_TRUE(cache.supports(""));  // the check's answer, cached like any other
  EXPECT_TRUE(cache.supports(""));
  EXPECT_FALSE(cache.supports("a"));
  EXPECT_FALSE(cache.supports("a"));
  EXPECT_EQ(checksOf(""), 1);
  EXPECT_EQ(checksOf("a"), 1);
  cache.clear();
  cache.supports("a");
  EXPECT_EQ(checksOf("a"), 2);
}

TEST_F(GlyphCache, TheLeastRecentlyUsedAnswerGoesFirst) {
  cache.supports("a");
  cache.supports("bb");
  cache.supports("ccc");
  cache.supports("a");     // now the most recent
  cache.supports("dddd");  // pushes out "bb"
  cache.supports("a");
  cache.supports("ccc");
  EXPECT_EQ(checksOf("a"), 1);
  EXPECT_EQ(checksOf("ccc"), 1);
  cache.supports("bb");
  EXPECT_EQ(checksOf("bb"), 2);
}

}  // namespace
}  // namespace quillix
