#pragma once

#include <cmath>
#include <string>

#include "app/frontend/layout/candidate_widths.h"

namespace quillix::testing {

// Every byte is 10 points wide (11 in medium weight) and every line 20
// points high, so widths and wrapping follow from the text's length.
class FakeTextMeasurer final : public CandidateTextMeasurer {
 public:
  static double advance(bool medium) { return medium ? 11 : 10; }

  double lineWidth(const std::string& text, bool medium) const override {
    return static_cast<double>(text.size()) * advance(medium);
  }
  double wrappedHeight(const std::string& text, double width, bool medium) const override {
    return std::ceil(lineWidth(text, medium) / width) * 20;
  }
};

}  // namespace quillix::testing
