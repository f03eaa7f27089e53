#include "platform/json/json_rewrite.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/json/json.h"
#include "platform/json/json_error.h"
#include "testing/json_shapes.h"

namespace quillix::json {
namespace {

// What `write` makes of the parsed text, or the failure's case.
std::string throughTree(const std::string& text) {
  try {
    return write(parse(text));
  } catch (const Failure<JsonError>& failure) {
    return "failed " + std::to_string(static_cast<int>(failure.error()));
  }
}

std::string rewritten(const std::string& text, std::size_t most) {
  try {
    const auto written = writeWithin(text, most);
    return written ? *written : "too long";
  } catch (const Failure<JsonError>& failure) {
    return "failed " + std::to_string(static_cast<int>(failure.error()));
  }
}

// Key order, escapes, number forms and white space come out as the tree
// writes them, and the bound holds at the written text's exact length.
TEST(JsonRewrite, WritesWhatTheTreeWouldWrite) {
  const std::vector<std::string> texts = {
      R"( { "z" : 1 , "a" : [ 1 , 2 ] , "m" : { "y" : null , "b" : true } } )",
      R"({"\u00e9":1,"z":2,"e":3,"\u0061":4,"\"":5,"\\":6,"\/":7,"\u0001":8,"":9})",
      R"({"s":"\u4e2d\ud83d\ude00\/\b\f\n\r\t\u001f\u007f"})",
      R"([1e5,-0,-0.0,0.10,1E-7,1.5e300,18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809,123456789012345678901234567890])",
      R"([[],{},[[{}]],{"a":{"b":{"c":[{"d":[]}]}}},"",false])",
      R"({"b":{"y":1,"x":2},"a":[{"z":0,"a":1},{"m":[3,{"q":1,"p":2}]}]})",
      "\"\xE4\xB8\xAD\"",
      "1e400",
      "[-1e400]",
      "  7  ",
      "null",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::string expected = throughTree(text);
    EXPECT_EQ(rewritten(text, 1 << 20), expected);
    if (!expected.starts_with("failed ")) {
      EXPECT_EQ(rewritten(text, expected.size()), expected);
      EXPECT_EQ(rewritten(text, expected.size() - 1), "too long");
    }
  }
  std::mt19937 random(3);
  for (const std::string& text : {texts[0], texts[3], texts[5]}) {
    for (const std::string& changed : testing::damaged(text, random, "{}[],:\"0.e-+az")) {
      ASSERT_EQ(rewritten(changed, 1 << 20), throughTree(changed)) << changed;
    }
  }
}

}  // namespace
}  // namespace quillix::json
