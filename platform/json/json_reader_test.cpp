#include "platform/json/json_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "platform/json/json_error.h"
#include "platform/json/json_stream_read.h"
#include "testing/expect_failure.h"
#include "testing/json_shapes.h"

namespace quillix::json {
namespace {

bool parses(std::string_view text) {
  try {
    parse(text);
    return true;
  } catch (const Failure<JsonError>&) {
    return false;
  }
}

bool reads(std::string_view text) {
  try {
    Reader reader(text);
    reader.skip();
    reader.end();
    return true;
  } catch (const Failure<JsonError>& failure) {
    EXPECT_EQ(failure.error(), JsonError::malformed);
    return false;
  }
}

const std::vector<std::string> valid = {
    R"({"version":2,"schemaID":"quillix_pinyin","entries":[{"counts":{"mac":3,"phone":18446744073709551615},)"
    R"("deleted":false,"generation":0,"pinVersion":{"device":"","sequence":7},"pinned":true,"reading":"ni hao",)"
    R"("text":"你好\"\\\/\b\f\n\r\t\u0001\u58a8\ud83d\ude00"}],"capacity_profile":{"profile_id":"expanded-10000",)"
    R"("profile_version":2}})",
    " [ 1 , -0 , -1 , 1.5 , 1e3 , 1E-3 , -2.5e+10 , 18446744073709551616 , -9223372036854775809 , 1e-400 ] ",
    R"([true,false,null,"",{},[],[[]],{"":{"":[]}}])",
    "\"\xF4\x8F\xBF\xBF\xE0\xA0\x80\xED\x9F\xBF\"",
    "0",
    "\"a\\u0000b\"",
    // A key made by an escape, compared after deeper containers than ever before were opened.
    R"({"\u0061":[[[[{"x":1}]]]],"b":1})",
};

TEST(JsonReader, AcceptsExactlyWhatTheParserAccepts) {
  const std::vector<std::string> refused = {
      "", " ", "{", "}", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{1:1}", "01", "-", "1.", ".5", "1e", "+1", "1e400",
      "-1e400", "tru", "truex", "nul", "[1 2]", "\"\\x\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"",
      "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xE0\x80\x80\"", "\"a\tb\"", "\"\x7F\"x",
      "{\"a\":1,\"a\":1}", "{\"a\":1,\"\\u0061\":2}", "\xEF\xBB\xBF{}", std::string("[1]\0", 4), "[1] [2]", "[\"\\u12\"]",
      "[1]]", "{\"a\":{\"b\":1,\"b\":2}}", R"({"\u0061":[[[[{"x":1}]]]],"a":1})"};
  for (const auto& text : valid) EXPECT_TRUE(reads(text)) << text;
  // Large objects are checked for a repeated key too, wherever it stands.
  std::string many = "{";
  for (int i = 0; i < 40; ++i) many += "\"k" + std::to_string(i) + "\":0,";
  EXPECT_TRUE(reads(many + "\"last\":0}"));
  for (const char* repeated : {"\"k0\":1}", "\"k39\":1}", "\"k2\\u0030\":1}"}) {
    EXPECT_FALSE(parses(many + repeated)) << repeated;
    EXPECT_FALSE(reads(many + repeated)) << repeated;
  }
  for (const auto& text : refused) {
    EXPECT_FALSE(parses(text)) << text;
    EXPECT_FALSE(reads(text)) << text;
  }
  // Cut short, bytes changed or inserted: both decide alike every time.
  std::mt19937 random(12);
  const std::string inserts = "{}[],:\"\\ 0-.eE\x80\xC3\xFF";
  for (const auto& text : valid) {
    for (const std::string& changed : testing::damaged(text, random, inserts)) {
      ASSERT_EQ(reads(changed), parses(changed)) << changed;
    }
  }
}

TEST(JsonReader, ReadsValuesAsTheParserBuildsThem) {
  Reader reader(valid[1]);
  reader.beginArray();
  std::vector<Reader::Number> numbers;
  while (reader.nextElement()) numbers.push_back(reader.number());
  reader.end();
  const Value parsed = parse(valid[1]);
  ASSERT_EQ(numbers.size(), parsed.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const auto& number = numbers[i];
    switch (number.type) {
      case Reader::Number::Type::unsignedInteger:
        EXPECT_TRUE(parsed[i].is_number_unsigned()) << i;
        EXPECT_EQ(number.unsignedValue, parsed[i].get<std::uint64_t>());
        break;
      case Reader::Number::Type::signedInteger:
        EXPECT_TRUE(parsed[i].is_number_integer() && !parsed[i].is_number_unsigned()) << i;
        EXPECT_EQ(number.signedValue, parsed[i].get<std::int64_t>());
        break;
      case Reader::Number::Type::floating:
        EXPECT_TRUE(parsed[i].is_number_float()) << i;
        EXPECT_EQ(number.floatingValue, parsed[i].get<double>());
        break;
    }
  }
  Reader strings("[\"a\\\"\\u00e9\\ud83d\\ude00/\",\"\xE5\xA2\xA8\"]");
  strings.beginArray();
  ASSERT_TRUE(strings.nextElement());
  EXPECT_EQ(strings.string(), "a\"\xC3\xA9\xF0\x9F\x98\x80/");
  ASSERT_TRUE(strings.nextElement());
  EXPECT_EQ(strings.string(), "\xE5\xA2\xA8");
  EXPECT_FALSE(strings.nextElement());
  strings.end();
}

TEST(JsonReader, TypedValuesFailAsTheDocumentReadersDo) {
  struct Case {
    const char* text;
    JsonError error;
  };
  for (const Case& c : {Case{"null", JsonError::nullValue}, Case{"\"1\"", JsonError::wrongType},
                        Case{"-1", JsonError::invalidValue}, Case{"1.0", JsonError::invalidValue},
                        Case{"18446744073709551616", JsonError::invalidValue}}) {
    Reader reader(c.text);
    EXPECT_FAILURE(next<std::uint64_t>(reader), c.error);
  }
  Reader zero("-0");
  EXPECT_EQ(next<std::uint64_t>(zero), 0u);
  Reader large("9223372036854775808");
  EXPECT_FAILURE(next<std::int64_t>(large), JsonError::invalidValue);
}

// Both readers take containers as deep as the limit and refuse one more,
// whatever the kind of container and wherever the deepest one stands.
TEST(JsonReader, NestingStopsAtTheDepthLimit) {
  auto nested = [](std::size_t depth, std::string_view open, std::string_view close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += "0";
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
  };
  for (const auto& [open, close] : {std::pair{"[", "]"}, std::pair{"{\"a\":", "}"}, std::pair{"[{\"a\":", "}]"}}) {
    const std::size_t perLevel = std::string_view(open) == "[{\"a\":" ? 2 : 1;
    const std::string deepest = nested(kMaxDepth / perLevel, open, close);
    EXPECT_TRUE(parses(deepest)) << open;
    EXPECT_TRUE(reads(deepest)) << open;
    const std::string deeper = nested(kMaxDepth / perLevel, open, close).insert(0, "[") + "]";
    EXPECT_FALSE(parses(deeper)) << open;
    EXPECT_FALSE(reads(deeper)) << open;
  }
  // A text deeper than the limit that is cut short is refused all the same.
  EXPECT_FALSE(parses(std::string(100000, '[')));
  EXPECT_FALSE(reads(std::string(100000, '[')));
}

// The tree of a text of tiny values would cost many times the text; it is
// refused before it grows far, while a text as long that holds few values
// is read.
TEST(JsonReader, TreeStaysWithinTenTimesItsText) {
  std::string tiny = "[";
  while (tiny.size() < 6 * 1024 * 1024) tiny += "[],";
  tiny += "[]]";
  EXPECT_FALSE(parses(tiny));
  EXPECT_TRUE(reads(tiny));
  const std::string few = "[\"" + std::string(tiny.size(), 'a') + "\",{\"b\":[1,2]}]";
  EXPECT_TRUE(parses(few));
}

// A reader that gives up part way still reports a malformed text as such,
// and reading the rest of a deeply nested one keeps no frame per bracket.
TEST(JsonReader, GivingUpEarlyStillFindsLaterSyntaxFaults) {
  auto firstElementAsText = [](std::string_view text) {
    return decodeStrictly(text, [](Reader& reader) {
      requireKind(reader, Reader::Kind::array);
      reader.beginArray();
      reader.nextElement();
      return next<std::string>(reader);
    });
  };
  EXPECT_FAILURE(firstElementAsText("[1,{\"a\":[2]}]"), JsonError::wrongType);
  EXPECT_FAILURE(firstElementAsText("[1,{\"a\":[2}]"), JsonError::malformed);
  EXPECT_FAILURE(firstElementAsText("[1,{\"a\":1,\"a\":2}]"), JsonError::malformed);
  EXPECT_FAILURE(firstElementAsText("{\"a\":[1]}"), JsonError::wrongType);
  EXPECT_FAILURE(firstElementAsText("{\"a\":[1]} x"), JsonError::malformed);
  EXPECT_FAILURE(firstElementAsText("[1," + std::string(100000, '[') + std::string(100000, ']') + "]"),
                 JsonError::malformed);
}

}  // namespace
}  // namespace quillix::json
