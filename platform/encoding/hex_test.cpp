#include "platform/encoding/hex.h"

#include <gtest/gtest.h>

#include "platform/encoding/encoding_error.h"
#include "testing/expect_failure.h"

namespace quillix::encoding {
namespace {

TEST(Hex, WritesLowerCaseAndReadsEitherCase) {
  Bytes bytes{0x00, 0x9f, 0xab, 0xff};
  EXPECT_EQ(hex(bytes), "009fabff");
  EXPECT_EQ(fromHex("009FaBff"), bytes);
  EXPECT_EQ(fromHex(""), Bytes{});
}

TEST(Hex, RefusesOddLengthAndOtherCharacters) {
  for (std::string_view text : {"0", "abc", "0g", "-1", " 0"}) {
    EXPECT_FAILURE(fromHex(text), EncodingError::invalidHex);
  }
}

}  // namespace
}  // namespace quillix::encoding
