#include "app/frontend/panel/qt_candidate_text_measurer.h"

#include <gtest/gtest.h>

#include "testing/app/offscreen_application.h"

namespace quillix {
namespace {

class QtMeasurer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::offscreenApplication(); }
};

TEST_F(QtMeasurer, ChineseTextIsMeasuredInThePanelsFifteenPointFont) {
  const QtCandidateTextMeasurer& measurer = QtCandidateTextMeasurer::shared();
  // An ideograph is about a font size wide.
  const double two = measurer.lineWidth("你好", false);
  EXPECT_GT(two, 26);
  EXPECT_LT(two, 34);
  EXPECT_GE(measurer.lineWidth("你好", true), two);
  // A line of 15-point text with its leading, under the 40-point limit.
  const double line = measurer.wrappedHeight("你好", 200, false);
  EXPECT_GT(line, 14);
  EXPECT_LT(line, 40);
  EXPECT_EQ(measurer.wrappedHeight("你好你好你好", 40, false), 3 * line);
  EXPECT_EQ(CandidateWidths::expanded("你好", measurer), 88);
  EXPECT_EQ(CandidateWidths::expanded(std::string(60 * 3, 'a').replace(0, 3, "你"), measurer), 324);
}

}  // namespace
}  // namespace quillix
