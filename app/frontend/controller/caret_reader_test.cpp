#include "app/frontend/controller/caret_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "testing/scripted_text_client.h"

namespace quillix {
namespace {

TEST(CaretReader, TheValidityRule) {
  const double infinity = std::numeric_limits<double>::infinity();
  const std::pair<imk::Rect, bool> cases[] = {
      {{10, 10, 2, 18}, true},       {{0, 0, 1, 20}, false},        {{0, 10, 1, 20}, true},
      {{10, 0, 1, 20}, true},        {{10, 10, 2, 0.5}, false},     {{10, 10, 2, 1}, true},
      {{10, 10, 2, 512}, true},      {{10, 10, 2, 600}, false},     {{10, 10, 2048, 18}, true},
      {{10, 10, 2049, 18}, false},   {{10, 10, -2048, -18}, true},  {{10, 10, 2, -600}, false},
      {{infinity, 10, 2, 18}, false}, {{10, NAN, 2, 18}, false},    {{10, 10, 2, infinity}, false},
  };
  for (const auto& [rect, valid] : cases) {
    EXPECT_EQ(validCaretRectangle(rect), valid) << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
  }
}

TEST(CaretReader, ReadsTheLineRectangleFirstThenTheFirstRectangle) {
  testing::ScriptedTextClient client("abc");
  imk::Rect caret{1, 1, 1, 1};
  EXPECT_FALSE(QXReadIMKCaret(nullptr, caret));
  EXPECT_EQ(caret, imk::Rect{});

  client.caretRectangle = imk::Rect{40, 50, -2, -18};
  ASSERT_TRUE(QXReadIMKCaret(&client, caret));
  EXPECT_EQ(caret, (imk::Rect{38, 32, 2, 18}));

  client.caretRectangle = imk::Rect{0, 0, 1, 20};
  client.firstRectangleAnswer = imk::Rect{70, 80, 2, 18};
  client.select({2, 0});
  client.calls.clear();
  ASSERT_TRUE(QXReadIMKCaret(&client, caret));
  EXPECT_EQ(caret, (imk::Rect{70, 80, 2, 18}));
  EXPECT_EQ(client.calls.back(), "firstRectangle({2,0})");
}

TEST(CaretReader, NoMarkedOrSelectedRangeMeansNoCaret) {
  testing::ScriptedTextClient client("abc");
  client.caretRectangle = imk::Rect{0, 0, 1, 20};
  client.firstRectangleAnswer = imk::Rect{70, 80, 2, 18};
  client.selectionNotFound = true;
  imk::Rect caret;
  EXPECT_FALSE(QXReadIMKCaret(&client, caret));
  EXPECT_EQ(caret, imk::Rect{});
  EXPECT_EQ(std::count_if(client.calls.begin(), client.calls.end(),
                          [](const std::string& call) { return call.rfind("firstRectangle", 0) == 0; }),
            0);
}

}  // namespace
}  // namespace quillix
