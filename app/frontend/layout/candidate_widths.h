#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/frontend/layout/candidate_grid_shape.h"
#include "app/frontend/layout/screen_rect.h"

namespace quillix {

// Measures candidate text in the panel's font of size 15, regular or medium.
class CandidateTextMeasurer {
 public:
  virtual ~CandidateTextMeasurer() = default;
  // The width of the text on one line.
  virtual double lineWidth(const std::string& text, bool medium) const = 0;
  // The height of the text wrapped at `width`, with the font's leading.
  virtual double wrappedHeight(const std::string& text, double width, bool medium) const = 0;
};

struct CandidateWidths {
  static constexpr double kExpandedLabelHeight = 40;
  static constexpr double kDefaultExpanded = 84;
  static constexpr double kSmallestExpanded = 88;
  static constexpr double kLargestExpanded = 324;
  static constexpr double kSmallestCollapsed = 42;
  static constexpr double kLargestCollapsed = 320;
  static constexpr double kLargestCollapsedPanel = 650;
  static constexpr double kSmallestFitted = 30;
  static constexpr double kCollapsedHeight = 42;
  // The panel is this much wider than its clip view: insets and the chevron.
  static constexpr double kChrome = 36;

  // The natural width of one candidate in the expanded grid: the narrowest
  // whole width at which it takes at most two 40-point lines, plus padding.
  static double expanded(const std::string& text, const CandidateTextMeasurer& measurer);
  // The natural width of a cell on the collapsed line; 42 for no candidate.
  static double collapsed(const std::string* text, const CandidateTextMeasurer& measurer);

  // The expanded grid's natural widths from the first columns × rows texts.
  static std::vector<double> expandedColumns(const std::vector<std::string>& texts, const CandidateGridShape& shape,
                                             const CandidateTextMeasurer& measurer);
  // The collapsed line's natural widths from the texts from `offset` on.
  static std::vector<double> collapsedColumns(const std::vector<std::string>& texts, const CandidateGridShape& shape,
                                              const CandidateTextMeasurer& measurer);
};

// The panel's sizes for natural widths: the expanded height that steers the
// side of the caret, and the size it asks for.
struct CandidatePanelSizes {
  double referenceHeight = 0;
  PanelSize desired;

  static CandidatePanelSizes of(const std::vector<double>& naturalWidths, const CandidateGridShape& shape);
};

// Column widths that fit the clip view. On the collapsed line the selected
// column keeps as much of its width as the others leave.
std::vector<double> fitColumns(const std::vector<double>& naturalWidths, double clipWidth,
                               const CandidateGridShape& shape);

// The amount by which the last column's right edge passes the clip view.
double columnOverflow(const std::vector<double>& widths, double clipWidth);
// One step of closing an overflow: every column narrower by its share.
std::vector<double> narrowedForOverflow(const std::vector<double>& widths, double overflow);

}  // namespace quillix
