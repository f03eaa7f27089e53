#include "app/settings/devices/quick_pair_image.h"

#include <QImageReader>

#include "platform/failure.h"
#include "platform/url/url_error.h"

namespace quillix {

std::vector<std::string> qrPayloads(const QImage& image) {
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  if (grey.isNull()) return {};
  // The scanner wants rows without padding.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(grey.width()) * grey.height());
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* row = grey.constScanLine(y);
    std::copy(row, row + grey.width(), pixels.begin() + static_cast<std::ptrdiff_t>(y) * grey.width());
  }
  return qr::decode({grey.width(), grey.height(), pixels.data()});
}

QuickPairImageRead readQuickPairImage(const QString& file) {
  QImageReader reader(file);
  const QImage image = reader.read();
  if (image.isNull()) return std::string(kUnreadableImageText);
  const std::vector<std::string> payloads = qrPayloads(image);
  if (payloads.empty()) return std::string(kNoQuickPairCodeText);
  try {
    Url link = Url::parse(payloads.front());
    if (link.scheme() == "quillix" && link.host() == "pair") return link;
  } catch (const Failure<UrlError>&) {
    // Not a URL: as unusable as any other text.
  }
  return std::string(kNoQuickPairCodeText);
}

QImage qrModuleImage(const qr::ModuleMatrix& matrix) {
  QImage image(matrix.width, matrix.width, QImage::Format_Grayscale8);
  for (int y = 0; y < matrix.width; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < matrix.width; ++x) row[x] = matrix.isDark(x, y) ? 0 : 255;
  }
  return image;
}

}  // namespace quillix
