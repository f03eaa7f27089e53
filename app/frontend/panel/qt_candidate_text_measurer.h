#pragma once

#include <QFont>

#include "app/frontend/layout/candidate_widths.h"

namespace quillix {

// Measures with the panel's text font, regular and medium.
class QtCandidateTextMeasurer final : public CandidateTextMeasurer {
 public:
  QtCandidateTextMeasurer();
  // The application's measurer.
  static const QtCandidateTextMeasurer& shared();

  double lineWidth(const std::string& text, bool medium) const override;
  double wrappedHeight(const std::string& text, double width, bool medium) const override;

 private:
  const QFont& font(bool medium) const { return medium ? medium_ : regular_; }

  QFont regular_;
  QFont medium_;
};

}  // namespace quillix
