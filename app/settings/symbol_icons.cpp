#include "app/settings/symbol_icons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace quillix {

QIcon symbolIcon(std::string_view name) {
  const std::string_view source = symbolIconSource(name);
  if (source.empty()) return {};
  QSvgRenderer renderer(QByteArray(source.data(), static_cast<qsizetype>(source.size())));
  if (!renderer.isValid()) return {};
  QIcon icon;
  // Drawn once per size, so that small rows and sharp screens both get clean lines.
  for (const int side : {16, 24, 32, 48}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace quillix
