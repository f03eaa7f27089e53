#include "app/frontend/layout/candidate_widths.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quillix {
namespace {

constexpr double kExpandedPadding = 26;
constexpr double kCollapsedPadding = 28;
constexpr int kNarrowestSearched = 62;
constexpr int kWidestSearched = 298;

bool fits(const std::string& text, double width, const CandidateTextMeasurer& measurer) {
  for (bool medium : {false, true}) {
    if (std::ceil(measurer.wrappedHeight(text, width, medium)) > CandidateWidths::kExpandedLabelHeight) return false;
  }
  return true;
}

double sum(const std::vector<double>& values) { return std::accumulate(values.begin(), values.end(), 0.0); }

double scaleFor(double available, double total) {
  return total >= 1 ? std::min(available / total, 1.0) : std::min(available, 1.0);
}

double scaled(double width, double scale) {
  return std::max(std::floor(width * scale), CandidateWidths::kSmallestFitted);
}

}  // namespace

double CandidateWidths::expanded(const std::string& text, const CandidateTextMeasurer& measurer) {
  if (fits(text, kNarrowestSearched, measurer)) return kSmallestExpanded;
  if (!fits(text, kWidestSearched, measurer)) return kLargestExpanded;
  int low = kNarrowestSearched + 1;
  int high = kWidestSearched;
  while (low < high) {
    const int middle = (low + high) / 2;
    if (fits(text, middle, measurer)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low + kExpandedPadding;
}

double CandidateWidths::collapsed(const std::string* text, const CandidateTextMeasurer& measurer) {
  if (text == nullptr) return kSmallestCollapsed;
  const double natural = std::ceil(measurer.lineWidth(*text, true) + kCollapsedPadding);
  return std::clamp(natural, kSmallestCollapsed, kLargestCollapsed);
}

std::vector<double> CandidateWidths::expandedColumns(const std::vector<std::string>& texts,
                                                     const CandidateGridShape& shape,
                                                     const CandidateTextMeasurer& measurer) {
  const std::int64_t columns = shape.columns();
  std::vector<double> widths(static_cast<std::size_t>(columns), kDefaultExpanded);
  const std::size_t measured =
      std::min(texts.size(), static_cast<std::size_t>(columns * shape.layout.expandedRows()));
  for (std::size_t i = 0; i < measured; ++i) {
    double& width = widths[shape.clipboard ? 0 : i % static_cast<std::size_t>(columns)];
    width = std::max(width, expanded(texts[i], measurer));
  }
  return widths;
}

std::vector<double> CandidateWidths::collapsedColumns(const std::vector<std::string>& texts,
                                                      const CandidateGridShape& shape,
                                                      const CandidateTextMeasurer& measurer) {
  std::vector<double> widths;
  for (std::int64_t i = 0; i < shape.columns(); ++i) {
    const std::int64_t index = shape.offset + i;
    const bool present = index >= 0 && index < static_cast<std::int64_t>(texts.size());
    widths.push_back(collapsed(present ? &texts[static_cast<std::size_t>(index)] : nullptr, measurer));
  }
  return widths;
}

CandidatePanelSizes CandidatePanelSizes::of(const std::vector<double>& naturalWidths,
                                            const CandidateGridShape& shape) {
  CandidatePanelSizes sizes;
  if (shape.clipboard) {
    sizes.referenceHeight = shape.opened ? 60 : CandidateWidths::kCollapsedHeight;
  } else {
    const double pitch = CandidateGridShape::kExpandedRowHeight + CandidateGridShape::kCellSpacingY;
    sizes.referenceHeight = static_cast<double>(shape.layout.expandedRows()) * pitch + 12;
  }
  double width = sum(naturalWidths) + CandidateGridShape::kCellSpacingX * static_cast<double>(shape.columns()) +
                 CandidateWidths::kChrome;
  if (!shape.opened) width = std::min(width, CandidateWidths::kLargestCollapsedPanel);
  sizes.desired = {width, shape.opened ? sizes.referenceHeight : CandidateWidths::kCollapsedHeight};
  return sizes;
}

std::vector<double> fitColumns(const std::vector<double>& naturalWidths, double clipWidth,
                               const CandidateGridShape& shape) {
  const double count = static_cast<double>(naturalWidths.size());
  const double available = std::max(clipWidth - CandidateGridShape::kCellSpacingX * count, 1.0);
  const double scale = scaleFor(available, sum(naturalWidths));
  std::vector<double> widths;
  for (double natural : naturalWidths) widths.push_back(scaled(natural, scale));

  const std::int64_t line = shape.selected - shape.offset;
  if (shape.opened || scale >= 1 || line < 0 || line >= static_cast<std::int64_t>(naturalWidths.size())) {
    return widths;
  }
  const std::size_t j = static_cast<std::size_t>(line);
  const double room = available - (count - 1) * CandidateWidths::kSmallestFitted;
  const double selectedWidth = room >= CandidateWidths::kSmallestFitted
                                   ? std::min(room, naturalWidths[j])
                                   : std::min(CandidateWidths::kSmallestFitted, naturalWidths[j]);
  const double rest = available - selectedWidth;
  const double others = sum(naturalWidths) - naturalWidths[j];
  const double othersScale = rest < 0 ? 0 : scaleFor(rest, others);
  for (std::size_t i = 0; i < widths.size(); ++i) {
    widths[i] = i == j ? std::floor(selectedWidth) : scaled(naturalWidths[i], othersScale);
  }
  return widths;
}

double columnOverflow(const std::vector<double>& widths, double clipWidth) {
  return sum(widths) + CandidateGridShape::kCellSpacingX * static_cast<double>(widths.size()) - clipWidth;
}

std::vector<double> narrowedForOverflow(const std::vector<double>& widths, double overflow) {
  const double share = std::ceil(overflow / static_cast<double>(widths.size()));
  std::vector<double> narrowed;
  for (double width : widths) narrowed.push_back(std::max(width - share, CandidateWidths::kSmallestFitted));
  return narrowed;
}

}  // namespace quillix
