#include "app/frontend/panel/qt_candidate_text_measurer.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

#include "app/frontend/panel/candidate_fonts.h"

namespace quillix {

QtCandidateTextMeasurer::QtCandidateTextMeasurer()
    : regular_(candidateTextFont(false)), medium_(candidateTextFont(true)) {}

const QtCandidateTextMeasurer& QtCandidateTextMeasurer::shared() {
  static const QtCandidateTextMeasurer measurer;
  return measurer;
}

double QtCandidateTextMeasurer::lineWidth(const std::string& text, bool medium) const {
  return QFontMetricsF(font(medium)).horizontalAdvance(QString::fromStdString(text));
}

double QtCandidateTextMeasurer::wrappedHeight(const std::string& text, double width, bool medium) const {
  QTextLayout layout(QString::fromStdString(text), font(medium));
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  double height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLeadingIncluded(true);
    line.setLineWidth(width);
    height += line.height();
  }
  layout.endLayout();
  return height;
}

}  // namespace quillix
