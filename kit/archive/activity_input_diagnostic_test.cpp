#include "kit/archive/activity_input_diagnostic.h"

#include <gtest/gtest.h>

namespace quillix {
namespace {

TEST(ActivityInputDiagnostic, RefusesUnknownActionsAndOverlongTexts) {
  const std::string longKey(129, 'k');
  const std::string longRaw(ActivityInputDiagnostic::rawByteLimit + 1, 'n');
  struct Case {
    std::string action;
    std::string key;
    std::string before;
    bool made;
  };
  const Case cases[] = {
      {"key", "n", "", true},          {"delete", "keycode:51", "ni", true},
      {"edit", "x", "", true},         {"paste", "n", "", false},
      {"key", longKey, "", false},     {"key", std::string(128, 'k'), "", true},
      {"key", "n", longRaw, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ActivityInputDiagnostic::make(c.action, c.key, c.before, "", {}).has_value(), c.made)
        << c.action << " " << c.key.size() << " " << c.before.size();
  }
}

TEST(ActivityInputDiagnostic, KeepsAShortPreviewOfTheCandidates) {
  const std::string longCandidate = [] {
    std::string text;
    for (int i = 0; i < 70; ++i) text += "好";
    return text;
  }();
  const auto record =
      ActivityInputDiagnostic::make("key", "n", "", "n", {longCandidate, "你", "呢", "那", "拿", "哪"});
  ASSERT_TRUE(record);
  const auto json = record->json();
  ASSERT_EQ(json["candidate_preview"].size(), 5u);
  EXPECT_EQ(json["candidate_preview"][0].get<std::string>().size(), 64u * 3);
  EXPECT_EQ(json["candidate_preview"][4], "拿");
  EXPECT_EQ(json["committed"], false);
  EXPECT_EQ(json["raw_after"], "n");
}

}  // namespace
}  // namespace quillix
