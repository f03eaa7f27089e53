#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QRectF>

#include "app/engine/rows/input_candidate.h"
#include "app/frontend/layout/candidate_grid_shape.h"
#include "app/frontend/layout/candidate_widths.h"
#include "app/frontend/panel/accessibility_display_options.h"
#include "app/frontend/panel/candidate_cell.h"
#include "app/frontend/panel/screen_frames.h"
#include "app/frontend/themes/mac_theme_palette.h"
#include "app/services/desktop_candidate_layout.h"
#include "platform/notify/observer_token.h"

class QMenu;
class QScrollArea;
class QToolButton;

namespace quillix {

class CandidateSurface;
class CandidateTable;
class CandidateWindow;

// The candidate panel beside the caret: one line of candidates or a
// scrolling grid. It draws what `show` hands it and reports the user's
// clicks, menus, scrolling and chevron through its callbacks. Main thread.
class MacCandidatePanel {
 public:
  struct Environment {
    ScreenFramesProvider screens = currentScreenFrames;
    DisplayOptionsProvider displayOptions = defaultDisplayOptions;
    // Null: the application's measurer.
    const CandidateTextMeasurer* measurer = nullptr;
  };

  MacCandidatePanel() : MacCandidatePanel(Environment{}) {}
  explicit MacCandidatePanel(Environment environment);
  ~MacCandidatePanel();
  MacCandidatePanel(const MacCandidatePanel&) = delete;
  MacCandidatePanel& operator=(const MacCandidatePanel&) = delete;

  // `caret` is in the toolkit's screen coordinates.
  void show(std::vector<InputCandidate> items, std::int64_t selected, std::int64_t offset, bool expanded,
            const QRectF& caret, const DesktopCandidateLayout& layout, bool clipboard);
  void reposition(const QRectF& caret);
  void hide();

  CandidateWindow& window() const { return *window_; }
  CandidateSurface& surface() const { return *material_; }
  CandidateTable& table() const { return *table_; }

  std::function<void(const InputCandidate&)> choose;
  std::function<void(const InputCandidate&)> highlight;
  std::function<void()> toggle;
  std::function<void()> loadMore;
  // Builds the management menu of a candidate; the panel owns what it hands
  // back and shows it.
  std::function<QMenu*(const InputCandidate&)> managementMenu;

  const PanelSize& desiredSize() const { return desiredSize_; }
  double referenceHeight() const { return referenceHeight_; }
  const std::optional<std::vector<double>>& expandedNaturalWidths() const { return expandedNaturalWidths_; }
  std::int64_t selected() const { return selected_; }

 private:
  CandidateGridShape shape() const;
  std::optional<ScreenRect> placement(const QRectF& caret) const;
  void orderOut();
  std::vector<double> naturalWidths(bool measureAgain);
  void layOut(int width, int height);
  void fitColumns();
  void reloadGrid();
  double scrollPosition() const;
  void setScrollPosition(double position);
  void scrolled();
  void applyTheme();
  CandidateCell::Content cellContent(std::int64_t row, std::int64_t column) const;
  std::function<void()> pressAction(std::int64_t row, std::int64_t column);
  QMenu* menuFor(std::int64_t row, std::int64_t column) const;

  Environment environment_;
  CandidateWindow* window_;
  CandidateSurface* material_;
  QScrollArea* scroll_;
  CandidateTable* table_;
  QToolButton* collapse_;
  notify::ObserverToken themeObserver_;

  std::vector<InputCandidate> items_;
  std::int64_t selected_ = 0;
  std::int64_t offset_ = 0;
  bool reloading_ = false;
  bool opened_ = false;
  DesktopCandidateLayout layout_;
  bool clipboardMode_ = false;
  PanelSize desiredSize_;
  double referenceHeight_ = 0;
  std::optional<std::vector<double>> expandedNaturalWidths_;
  std::vector<double> naturalWidths_;
  double clipWidth_ = 1;
  double clipHeight_ = 1;
  double gridHeight_ = 0;
  // The colours of the cells being made, read once for each reload.
  MacThemePalette cellPalette_;
  // What the chevron shows (opened, colour): drawn again only when it changes.
  std::optional<std::pair<bool, QRgb>> chevronShown_;
};

}  // namespace quillix
