#include "platform/json/json_read.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/json/json_error.h"
#include "testing/expect_failure.h"

namespace quillix::json {
namespace {

TEST(JsonRead, UnsignedIsExactAndRefusesNegativeOrFractional) {
  EXPECT_EQ(read<std::uint64_t>(parse("18446744073709551615")), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(read<std::uint64_t>(Value(7)), 7u);  // built in code as a signed number
  for (std::string_view text : {"-1", "1.5", "1.0", "1e2", "18446744073709551616", "-0.0"}) {
    EXPECT_FAILURE(read<std::uint64_t>(parse(text)), JsonError::invalidValue);
  }
  EXPECT_FAILURE(read<std::uint64_t>(parse("\"1\"")), JsonError::wrongType);
  EXPECT_FAILURE(read<std::uint64_t>(parse("true")), JsonError::wrongType);
}

TEST(JsonRead, NarrowIntegersCheckTheirRange) {
  EXPECT_EQ(read<std::uint8_t>(parse("255")), 255);
  EXPECT_FAILURE(read<std::uint8_t>(parse("256")), JsonError::invalidValue);
  EXPECT_EQ(read<std::int32_t>(parse("-2147483648")), std::numeric_limits<std::int32_t>::min());
  EXPECT_FAILURE(read<std::int32_t>(parse("2147483648")), JsonError::invalidValue);
  EXPECT_EQ(read<std::int64_t>(parse("-9223372036854775808")), std::numeric_limits<std::int64_t>::min());
  EXPECT_FAILURE(read<std::int64_t>(parse("9223372036854775808")), JsonError::invalidValue);
  EXPECT_FAILURE(read<std::int64_t>(parse("-1.5")), JsonError::invalidValue);
}

TEST(JsonRead, DoublesAcceptAnyNumber) {
  EXPECT_EQ(read<double>(parse("3")), 3.0);
  EXPECT_EQ(read<double>(parse("-2.5")), -2.5);
  EXPECT_FAILURE(read<double>(parse("\"3\"")), JsonError::wrongType);
}

TEST(JsonRead, NullIsToldApartFromMissing) {
  Value object = parse(R"({"present":null,"count":2})");
  EXPECT_FAILURE(read<std::uint64_t>(object, "present"), JsonError::nullValue);
  EXPECT_FAILURE(read<std::uint64_t>(object, "absent"), JsonError::missingKey);
  EXPECT_EQ(readIfPresent<std::uint64_t>(object, "absent"), std::nullopt);
  EXPECT_FAILURE(readIfPresent<std::uint64_t>(object, "present"), JsonError::nullValue);
  EXPECT_EQ(readIfPresent<std::uint64_t>(object, "count"), 2u);
  ASSERT_NE(findMember(object, "present"), nullptr);
  EXPECT_TRUE(findMember(object, "present")->is_null());
  EXPECT_FAILURE(member(parse("[1]"), "count"), JsonError::wrongType);
}

TEST(JsonRead, TextBytesAndIdentifiers) {
  Value object = parse(R"({"s":"\u58a8","b":"AAEC","u":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","bad":"AAE","n":1})");
  EXPECT_EQ(read<std::string>(object, "s"), "\xE5\xA2\xA8");
  EXPECT_EQ(read<Bytes>(object, "b"), (Bytes{0, 1, 2}));
  EXPECT_EQ(read<encoding::Uuid>(object, "u").text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_FAILURE(read<Bytes>(object, "bad"), JsonError::invalidValue);
  EXPECT_FAILURE(read<encoding::Uuid>(object, "s"), JsonError::invalidValue);
  EXPECT_FAILURE(read<std::string>(object, "n"), JsonError::wrongType);
  EXPECT_FAILURE(read<bool>(object, "n"), JsonError::wrongType);
}

TEST(JsonRead, ContainersAreCheckedToo) {
  Value object = parse(R"({"list":[1,2],"map":{"k":true},"none":null})");
  EXPECT_EQ(asArray(member(object, "list")).size(), 2u);
  EXPECT_TRUE(read<bool>(asObject(member(object, "map")), "k"));
  EXPECT_FAILURE(asArray(member(object, "map")), JsonError::wrongType);
  EXPECT_FAILURE(asObject(member(object, "list")), JsonError::wrongType);
  EXPECT_FAILURE(asArray(member(object, "none")), JsonError::nullValue);
  EXPECT_FAILURE(findMember(member(object, "none"), "k"), JsonError::nullValue);
}

}  // namespace
}  // namespace quillix::json
