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

// A reader of "a" whole and of "b" as a record holding "c" whole and a list
// "d" of records, each holding "e" whole and a record "f" holding "g".
constexpr Kept kF[] = {{"g"}};
constexpr Kept kD[] = {{"e"}, {"f", Kept::object, kF}};
constexpr Kept kB[] = {{"c"}, {"d", Kept::list, kD}};
constexpr Kept kRead[] = {{"a"}, {"b", Kept::object, kB}};

// What that reader looks at in the whole tree of a value read as `form`.
Value seen(const Value& value, Kept::Form form, std::span<const Kept> below) {
  if (form == Kept::whole) return value;
  if (form == Kept::object && value.is_object()) {
    Value kept = Value::object();
    for (const Kept& member : below) {
      if (value.contains(member.key)) kept[member.key] = seen(value[member.key], member.form, member.below);
    }
    return kept;
  }
  if (form == Kept::list && value.is_array()) {
    Value kept = Value::array();
    for (const Value& element : value) kept.push_back(seen(element, Kept::object, below));
    return kept;
  }
  if (value.is_string()) return Value::string_t();
  if (value.is_array()) return Value::array();
  if (value.is_object()) return Value::object();
  return value;
}

// What the reader sees of `text` through the whole tree, or nothing when
// the text is refused.
std::optional<Value> throughTree(std::string_view text) {
  try {
    return seen(parse(text), Kept::object, kRead);
  } catch (const Failure<JsonError>&) {
    return std::nullopt;
  }
}

std::optional<Value> throughMembers(std::string_view text) {
  try {
    return parseMembers(text, kRead);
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
      R"({"b":{"c":{"x":[1]},"d":[{"e":{"y":2},"f":{"g":[3],"h":4},"i":5},{"e":null}],"z":6},"a":{"d":[]}})",
      R"({"b":{"d":[1,"xy",[{"e":1}],{"f":"g"},{"f":[{"g":1}]},null,{}]}})",
      R"({"b":{"d":{"e":1}},"c":"d"})",
      R"({"b":"text","a":[{"b":1}]})",
      R"({"b":[{"d":[]}]})",
      R"({"b":{"d":[{"f":{"h":{"i":1,"i":2}}}]}})",
      R"({"b":{"d":[{"f":{"h":[1,]}}]}})",
      R"({"b":{"d":[{"e":1,"e":2}]}})",
      R"({"b":{"c":1,"c":1}})",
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
      "{\"b\":{\"d\":[{\"f\":" + std::string(60, '[') + std::string(60, ']') + "}]}}",
      "{\"b\":{\"d\":[{\"f\":" + std::string(61, '[') + std::string(61, ']') + "}]}}",
      "{\"b\":{\"d\":[{\"e\":" + std::string(60, '[') + std::string(60, ']') + "}]}}",
      "{\"b\":{\"d\":[{\"e\":" + std::string(61, '[') + std::string(61, ']') + "}]}}",
      tiny,
      "{\"a\":" + tiny + "}",
      "{\"z\":" + tiny + ",\"a\":1}",
      "{\"a\":" + fewer + ",\"z\":" + fewer + "}",
      "{\"b\":{\"c\":" + tiny + "}}",
      "{\"b\":{\"z\":" + tiny + ",\"c\":1}}",
      "{\"b\":{\"d\":[{\"z\":" + tiny + "}]}}",
      "{\"b\":{\"d\":[{\"e\":" + fewer + ",\"z\":" + fewer + "},{\"f\":" + fewer + "}]}}",
      "{\"b\":{\"d\":" + tiny + "}}",
      "{\"b\":{\"d\":[" + longText + "]}}",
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
  for (const std::string& text : {texts[0], texts[1]}) {
    for (const std::string& changed : testing::damaged(text, random, inserts)) {
      ASSERT_EQ(throughMembers(changed), throughTree(changed)) << changed;
    }
  }
}

// The same reader with "d" a root list streamed element by element: each
// element holds what the tree's would, the list stands empty, and texts are
// refused alike, also when the reader wants no more elements after the first.
TEST(JsonMembers, ElementsStreamAsTheTreeHoldsThem) {
  constexpr Kept kRoot[] = {{"a"}, {"d", Kept::list, kD}};
  // The tree returned and the elements handed over.
  using Read = std::pair<Value, std::vector<Value>>;
  const auto throughTree = [&](std::string_view text, std::size_t wanted) -> std::optional<Read> {
    try {
      Read read{seen(parse(text), Kept::object, kRoot), {}};
      if (read.first.contains("d") && read.first["d"].is_array()) {
        for (const Value& element : read.first["d"]) {
          if (read.second.size() < wanted) read.second.push_back(element);
        }
        read.first["d"] = Value::array();
      }
      return read;
    } catch (const Failure<JsonError>&) {
      return std::nullopt;
    }
  };
  const auto throughStream = [&](std::string_view text, std::size_t wanted) -> std::optional<Read> {
    Read read;
    const EachElement each{"d", kD, [&](const Value& element) {
                             read.second.push_back(element);
                             return read.second.size() < wanted;
                           }};
    try {
      read.first = parseMembers(text, std::span(kRoot, 1), each);
      return read;
    } catch (const Failure<JsonError>& failure) {
      EXPECT_EQ(failure.error(), JsonError::malformed);
      return std::nullopt;
    }
  };
  const std::string tiny = tinyValues(1024 * 1024);
  const std::vector<std::string> texts = {
      R"({"a":1,"d":[{"e":[1],"f":{"g":2,"h":3},"z":4},7,"x",[{"e":1}],{}],"z":[]})",
      R"({"d":{"e":1},"a":[{"d":[]}]})",
      R"({"d":null})",
      R"({"d":[{"e":1,"e":2}]})",
      R"({"d":[{"e":1},{"z":{"y":1,"y":2}}]})",
      R"({"d":[{"e":1},{"e":[1,]}]})",
      R"({"d":[{"e":1}],"z":[1,]})",
      R"({"d":[{"e":1},{"z":)" + tiny + "}]}",
      R"({"d":[{"e":1}],"z":)" + tiny + "}",
      R"({"d":[{"f":)" + std::string(62, '[') + std::string(62, ']') + "}]}",
      R"({"d":[{"f":)" + std::string(63, '[') + std::string(63, ']') + "}]}",
      R"([{"d":[1]}])",
      "7",
  };
  std::mt19937 random(5);
  std::vector<std::string> all = texts;
  for (std::string& changed : testing::damaged(texts[0], random, "{}[],:\"0ez")) all.push_back(std::move(changed));
  for (const std::string& text : all) {
    for (const std::size_t wanted : {std::size_t{1}, std::size_t{100}}) {
      ASSERT_EQ(throughStream(text, wanted), throughTree(text, wanted)) << wanted << " " << text.substr(0, 80);
    }
  }
}

}  // namespace
}  // namespace quillix::json
