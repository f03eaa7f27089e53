#include "platform/encoding/uuid.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/encoding/encoding_error.h"
#include "testing/expect_failure.h"

namespace quillix::encoding {
namespace {

constexpr std::string_view kText = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

TEST(Uuid, TextRoundTripsUpperCaseAndRawFollowsTextOrder) {
  Uuid uuid = Uuid::parse(kText);
  EXPECT_EQ(uuid.text(), kText);
  EXPECT_EQ(uuid.raw()[0], 0xE6);
  EXPECT_EQ(uuid.raw()[15], 0x5F);
  Bytes appended{0xAA};
  uuid.appendTo(appended);
  ASSERT_EQ(appended.size(), 17u);
  EXPECT_EQ(Uuid::fromBytes(ByteView(appended).subspan(1)), uuid);
}

TEST(Uuid, LowerCaseParses) {
  EXPECT_EQ(Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f").text(), kText);
}

TEST(Uuid, MalformedTextIsRefused) {
  for (std::string_view text : {
           "E621E1F8-C36C-495A-93FC-0C247A3E6E5",    // 35 characters
           "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0",  // 37 characters
           "E621E1F-8C36C-495A-93FC-0C247A3E6E5F",   // misplaced hyphen
           "E621E1F8C36C-495A-93FC-0C247A3E6E5F0",   // hyphen replaced by a digit
           "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",   // not a hexadecimal digit
           "{621E1F8-C36C-495A-93FC-0C247A3E6E5}",
       }) {
    EXPECT_FAILURE(Uuid::parse(text), EncodingError::invalidUuid);
  }
  EXPECT_FAILURE(Uuid::fromBytes(Bytes(15)), EncodingError::invalidUuid);
}

TEST(Uuid, RandomOnesAreVersionFourAndDistinct) {
  std::set<Uuid> seen;
  for (int i = 0; i < 64; ++i) {
    Uuid uuid = Uuid::random();
    EXPECT_EQ(uuid.raw()[6] >> 4, 4);
    EXPECT_EQ(uuid.raw()[8] >> 6, 2);
    EXPECT_EQ(uuid.text()[14], '4');
    seen.insert(uuid);
  }
  EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace quillix::encoding
