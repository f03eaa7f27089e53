#include "app/frontend/panel/candidate_fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace quillix {
namespace {

constexpr double kTextSize = 15;
constexpr double kShortcutSize = 10.5;

QFont sized(QFont font, double size) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 72;
  font.setPointSizeF(size * 72 / dpi);
  return font;
}

}  // namespace

QFont candidateTextFont(bool medium) {
  QFont font = sized(QFontDatabase::systemFont(QFontDatabase::GeneralFont), kTextSize);
  font.setWeight(medium ? QFont::Medium : QFont::Normal);
  return font;
}

QFont candidateShortcutFont() {
  QFont font = sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), kShortcutSize);
  font.setWeight(QFont::Normal);
  return font;
}

}  // namespace quillix
