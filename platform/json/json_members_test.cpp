#include "platform/json/json_members.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/json_shapes.h"

namespace quillix::json {
namespace {

using quillix::testing::tinyValues;

// What a reader of the members "a" and "b" sees of `text` through the whole
// tree, or nothing when the text is refused.
std::optional<Value> throughTree(std::string_view text) {
  Value whole;
  try {
    whole = parse(text);
  } catch (const Failure<JsonError>&) {
    return std::nullopt;
  }
  if (whole.is_array()) return Value::array();
  if (whole.is_string()) return Value::string_t();
  if (!whole.is_object()) return whole;
  Value kept = Value::object();
  for (const char* key : {"a", "b"}) {
    if (whole.contains(key)) kept[key] = whole[key];
  }
  return kept;
}

std::optional<Value> throughMembers(std::string_view text) {
  try {
    return parseMembers(text, {"a", "b"});
  } catch (const Failure<JsonError>& failure) {
    EXPECT_EQ(failure.error(), JsonError::malformed);
    return std::nullopt;
  }
}

// Texts whose whole tree would outgrow its bound are refused as `parse`
// refuses them, wherever the tiny values stand; texts as large with few
// values are read.
TEST(JsonMembers, RefusesExactlyWhatTheParserRefuses) {
  const std::string tiny = tinyValues(1024 * 1024);
  const std::string fewer = tinyValues(100 * 1024);
  const std::string longText = "\"" + std::string(6 * 1024 * 1024, 'x') + "\"";
  const std::vector<std::string> texts = {
      R"({"a":1,"b":[true,{"c":"x"}],"c":{"d":[1,2]},"\u0061x":null})",
      R"( {"b":"\u00e9","z":[]} )",
      R"({"a":{"a":1,"a":2}})",
      R"({"z":{"a":1,"a":2},"a":0})",
      R"({"a":1,"a":2})",
      R"({"a":1,"\u0061":2})",
      R"({"a":1} x)",
      R"({"a":[1,]})",
      R"({"z":[1,]})",
      "[1,{\"a\":2}]",
      "\"a\\u00e9\"",
      "1e3",
      "null",
      "\xEF\xBB\xBF{}",
      std::string("{\"a\":1}\0", 8),
      std::string(65, '[') + std::string(65, ']'),
      "{\"z\":" + std::string(63, '[') + std::string(63, ']') + "}",
      "{\"z\":" + std::string(64, '[') + std::string(64, ']') + "}",
      tiny,
      "{\"a\":" + tiny + "}",
      "{\"z\":" + tiny + ",\"a\":1}",
      "{\"a\":" + fewer + ",\"z\":" + fewer + "}",
      "{\"a\":1,\"z\":" + longText + "}",
      "[" + longText + "," + tinyValues(512 * 1024) + "]",
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(throughMembers(text), throughTree(text)) << text.substr(0, 80);
  }
  EXPECT_EQ(throughTree(tiny), std::nullopt);
  EXPECT_EQ(throughTree("{\"z\":" + tiny + ",\"a\":1}"), std::nullopt);
  EXPECT_NE(throughTree("{\"a\":1,\"z\":" + longText + "}"), std::nullopt);
  // Cut short, bytes changed or inserted: both decide alike every time.
  std::mt19937 random(7);
  const std::string inserts = "{}[],:\"\\ 0-.eEab\x80\xC3\xFF";
  for (const std::string& changed : testing::damaged(texts.front(), random, inserts)) {
    ASSERT_EQ(throughMembers(changed), throughTree(changed)) << changed;
  }
}

}  // namespace
}  // namespace quillix::json
