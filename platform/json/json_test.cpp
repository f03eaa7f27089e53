#include "platform/json/json.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "platform/json/json_error.h"
#include "testing/expect_failure.h"

namespace quillix::json {
namespace {

TEST(JsonWriter, SortsKeysByBytesCompactly) {
  Value object;
  object["pinned"] = true;
  object["pinVersion"] = 3;
  object["\xC3\xA9"] = 1;  // é sorts after every ASCII key
  object["Z"] = Value::array({1, 2});
  object["nested"] = {{"b", 1}, {"a", nullptr}};
  EXPECT_EQ(write(object),
            "{\"Z\":[1,2],\"nested\":{\"a\":null,\"b\":1},\"pinVersion\":3,\"pinned\":true,\"\xC3\xA9\":1}");
}

TEST(JsonWriter, LeavesSlashAndUnicodeRawAndEscapesControls) {
  Value object{{"path", "a/b"}, {"text", "\xE5\xA2\xA8\xE8\x88\x9F"}, {"control", "\t\x01"}};
  EXPECT_EQ(write(object),
            "{\"control\":\"\\t\\u0001\",\"path\":\"a/b\",\"text\":\"\xE5\xA2\xA8\xE8\x88\x9F\"}");
}

TEST(JsonWriter, EscapesSlashesOnlyWhenAskedAndReadsThemBack) {
  // A key with "/", a backslash right before a slash, and a nested string.
  const Value object{{"a/b", "x\\/y"}, {"n", {{"p", "/"}}}, {"plain", 1}};
  EXPECT_EQ(write(object, WriteOptions{}), write(object));
  const std::string escaped = write(object, WriteOptions{.escapeSlashes = true});
  EXPECT_EQ(escaped, "{\"a\\/b\":\"x\\\\\\/y\",\"n\":{\"p\":\"\\/\"},\"plain\":1}");
  EXPECT_EQ(parse(escaped), object);
  EXPECT_FAILURE(write(Value{{"bad/", "\xFF"}}, WriteOptions{.escapeSlashes = true}), JsonError::unencodable);
}

TEST(JsonWriter, RefusesInvalidTextAndNonFiniteNumbers) {
  EXPECT_FAILURE(write(Value{{"bad", "\xFF"}}), JsonError::unencodable);
  EXPECT_FAILURE(write(Value::array({1.0, std::nan("")})), JsonError::unencodable);
  EXPECT_FAILURE(write(Value{{"x", {{"y", std::numeric_limits<double>::infinity()}}}}),
                 JsonError::unencodable);
}

TEST(JsonDoubles, RoundTripBitForBit) {
  const double values[] = {0.1,
                           1.0 / 3.0,
                           978307200.123456789,
                           -6.02214076e23,
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::max(),
                           std::nextafter(1.0, 2.0),
                           -0.0};
  for (double value : values) {
    double back = parse(write(Value(value))).get<double>();
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << write(Value(value));
  }
}

TEST(JsonParser, RefusesWhatIsNotOneJsonValue) {
  using namespace std::string_view_literals;
  for (std::string_view text :
       {""sv, "{"sv, "{\"a\":1} x"sv, "[1,]"sv, "{'a':1}"sv, "\"\xFF\""sv, "1e400"sv, "// c\n1"sv, "NaN"sv,
        "{\"a\":01}"sv, "1\0x"sv, "{}\0"sv, "\"a\"\0\"b\""sv, "{\"a\":\"\0\"}"sv,
        // One key twice, also when only an escape tells them apart, and at any depth.
        "{\"a\":1,\"a\":2}"sv, "{\"a\":1,\"\\u0061\":1}"sv, "[{\"b\":{\"x\":[],\"x\":{}}}]"sv,
        "{\"a\":{},\"a\":{}}"sv, "\xEF\xBB\xBF{}"sv, "\xEF\xBB\xBF" "1"sv}) {
    EXPECT_FAILURE(parse(text), JsonError::malformed);
  }
}

TEST(JsonParser, BuildsNestedValuesInDocumentShape) {
  const Value value = parse(" {\"b\":[1,-2,1.5,\"x\",null,true,{}],\"a\":{\"a\":{\"a\":[]}},\"\":0} ");
  EXPECT_EQ(write(value), "{\"\":0,\"a\":{\"a\":{\"a\":[]}},\"b\":[1,-2,1.5,\"x\",null,true,{}]}");
  EXPECT_TRUE(value.at("b").at(0).is_number_unsigned());
  EXPECT_TRUE(value.at("b").at(1).is_number_integer());
  EXPECT_EQ(parse("\"\xEF\xBB\xBF\"").get<std::string>(), "\xEF\xBB\xBF");  // inside a string it is text
  EXPECT_EQ(parse("[{\"a\":1},{\"a\":2}]").size(), 2u);                    // one key in two objects
}

TEST(JsonParser, LargestUnsignedRoundTrips) {
  Value value = parse("18446744073709551615");
  ASSERT_TRUE(value.is_number_unsigned());
  EXPECT_EQ(value.get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(write(value), "18446744073709551615");
}

}  // namespace
}  // namespace quillix::json
