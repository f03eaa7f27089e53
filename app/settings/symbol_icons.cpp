#include "app/settings/symbol_icons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace quillix {
namespace {

// The drawing's shape in one colour.
QPixmap drawn(QSvgRenderer& renderer, int side, const QColor& color) {
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(pixmap.rect(), color);
  painter.end();
  return pixmap;
}

}  // namespace

QIcon symbolIcon(std::string_view name, const QPalette& palette) {
  const std::string_view source = symbolIconSource(name);
  if (source.empty()) return {};
  QSvgRenderer renderer(QByteArray(source.data(), static_cast<qsizetype>(source.size())));
  if (!renderer.isValid()) return {};
  QIcon icon;
  // Drawn once per size, so that small rows and sharp screens both get clean lines.
  for (const int side : {16, 24, 32, 48}) {
    icon.addPixmap(drawn(renderer, side, palette.color(QPalette::WindowText)), QIcon::Normal);
    icon.addPixmap(drawn(renderer, side, palette.color(QPalette::HighlightedText)), QIcon::Selected);
  }
  return icon;
}

}  // namespace quillix
