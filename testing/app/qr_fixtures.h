#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>

#include "app/settings/devices/quick_pair_image.h"
#include "platform/qr/qr_code.h"

namespace quillix::testing {

// A quick-pair link as the session writes one, with stand-in sealed data.
inline std::string quickPairLink(const std::string& scheme = "quillix", const std::string& host = "pair") {
  return scheme + "://" + host + "?data=AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyAhIiMkJSYnKCkqKywtLi8wMTIzNDU2Nzg5Ojs8";
}

// The codes of `payloads` side by side on white, each four pixels a module
// inside its quiet zone.
inline QImage qrCodesImage(const std::vector<std::string>& payloads) {
  constexpr int kScale = 4;
  constexpr int kQuiet = 4;
  std::vector<QImage> codes;
  for (const std::string& payload : payloads) {
    const auto matrix = qr::encode(viewOf(payload));
    if (matrix) codes.push_back(qrModuleImage(*matrix).scaled((matrix->width) * kScale, matrix->width * kScale));
  }
  int width = 0;
  int height = 64;
  for (const QImage& code : codes) {
    width += code.width() + 2 * kQuiet * kScale;
    height = std::max(height, code.height() + 2 * kQuiet * kScale);
  }
  QImage image(std::max(width, 64), height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  int left = 0;
  for (const QImage& code : codes) {
    painter.drawImage(left + kQuiet * kScale, kQuiet * kScale, code);
    left += code.width() + 2 * kQuiet * kScale;
  }
  return image;
}

// Writes those codes as qr-fixtures/<name>.png in the build tree, where a
// person can look at them too; the file's path.
inline std::filesystem::path writeQrFixture(const std::string& name, const std::vector<std::string>& payloads) {
  const std::filesystem::path folder = std::filesystem::path(QUILLIX_TEST_BINARY_DIR) / "qr-fixtures";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / (name + ".png");
  qrCodesImage(payloads).save(QString::fromStdString(file.string()), "PNG");
  return file;
}

}  // namespace quillix::testing
