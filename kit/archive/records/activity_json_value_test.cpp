#include "kit/archive/records/activity_json_value.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/json/json.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

using Kind = ActivityJSONValue::Kind;

TEST(ActivityJSONValue, ReadsEachJsonValueAsItsCase) {
  struct Case {
    const char* text;
    ActivityJSONValue value;
  };
  const Case cases[] = {
      {"null", nullptr},
      {"true", true},
      {"false", false},
      {"7", 7},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"\"7\"", "7"},
      {"{}", ActivityJSONValue::Object{}},
      {"[]", ActivityJSONValue::Array{}},
      {R"({"b":[1,"x",null],"a":{"c":false}})",
       ActivityJSONValue::Object{{"a", ActivityJSONValue::Object{{"c", false}}},
                                 {"b", ActivityJSONValue::Array{1, "x", nullptr}}}},
  };
  for (const auto& c : cases) {
    const auto value = ActivityJSONValue::decoded(c.text);
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(value.kind(), c.value.kind()) << c.text;
    // Written and read again it is the same value.
    EXPECT_EQ(ActivityJSONValue::decoded(json::write(value.toJson())), value) << c.text;
  }
  EXPECT_EQ(ActivityJSONValue::decoded("true").kind(), Kind::boolean);
  EXPECT_EQ(ActivityJSONValue::decoded("7").kind(), Kind::integer);
  EXPECT_EQ(ActivityJSONValue::decoded("\"7\"").kind(), Kind::string);
}

TEST(ActivityJSONValue, RefusesFractionsAndIntegersBeyondSigned64Bits) {
  for (const char* text : {"1.5", "9223372036854775808", "18446744073709551615", "1e3", "[1, 2.5]", R"({"a":-0.5})"}) {
    EXPECT_FAILURE(ActivityJSONValue::decoded(text), json::JsonError::wrongType);
  }
  // A refused number does not hide a broken text after it.
  EXPECT_FAILURE(ActivityJSONValue::decoded("[1.5,"), json::JsonError::malformed);
}

TEST(ActivityJSONValue, EqualityIsStructural) {
  const ActivityJSONValue a = ActivityJSONValue::Array{1, "1", true};
  EXPECT_EQ(a, (ActivityJSONValue::Array{1, "1", true}));
  EXPECT_NE(a, (ActivityJSONValue::Array{"1", 1, true}));
  EXPECT_NE(ActivityJSONValue(1), ActivityJSONValue(true));
  EXPECT_NE(ActivityJSONValue(0), ActivityJSONValue(nullptr));
  EXPECT_NE(ActivityJSONValue(ActivityJSONValue::Object{}), ActivityJSONValue(ActivityJSONValue::Array{}));
}

}  // namespace
}  // namespace quillix
