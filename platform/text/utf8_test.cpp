#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include "platform/text/text_error.h"
#include "testing/expect_failure.h"

namespace quillix::text {
namespace {

TEST(Utf8, IllFormedSequencesAreRefused) {
  for (std::string_view bad : {
           std::string_view("\xFF"),
           std::string_view("\xC0\xAF"),          // overlong "/"
           std::string_view("\xED\xA0\x80"),      // surrogate U+D800
           std::string_view("\xF4\x90\x80\x80"),  // above U+10FFFF
           std::string_view("\xE5\xA2"),          // truncated
           std::string_view("a\x80"),             // stray continuation
       }) {
    EXPECT_FALSE(isValidUtf8(bad));
    EXPECT_FAILURE(requireUtf8(bad), TextError::invalidUtf8);
    EXPECT_FAILURE(scalars(bad), TextError::invalidUtf8);
    EXPECT_FAILURE(utf16Length(bad), TextError::invalidUtf8);
  }
  EXPECT_TRUE(isValidUtf8(std::string_view("a\0b", 3)));
}

TEST(Utf8, ScalarsAndUtf16Units) {
  std::string text = "a\xC3\xA9\xE5\xA2\xA8\xF0\x9F\x98\x80";  // a é 墨 😀
  EXPECT_EQ(scalars(text), (std::u32string{U'a', U'\u00E9', U'\u58A8', U'\U0001F600'}));
  EXPECT_EQ(utf8(scalars(text)), text);
  EXPECT_EQ(utf16Length(text), 5u);
  EXPECT_EQ(utf16Length(""), 0u);
  EXPECT_FAILURE(utf8(std::u32string{char32_t(0xD800)}), TextError::invalidUtf8);
  EXPECT_FAILURE(utf8(std::u32string{char32_t(0x110000)}), TextError::invalidUtf8);
}

}  // namespace
}  // namespace quillix::text
