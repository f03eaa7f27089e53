#pragma once

#include <string>
#include <variant>

#include <QImage>
#include <QString>

#include "platform/qr/qr_code.h"
#include "platform/url/url.h"

namespace quillix {

// The quick-pair link read from an image file, or the status text that says
// why there is none.
using QuickPairImageRead = std::variant<Url, std::string>;

inline constexpr const char* kUnreadableImageText = "无法读取图片，请输入六位接入码";
inline constexpr const char* kNoQuickPairCodeText = "图片中没有可用的接入二维码";

// Reads `file` in any format of the toolkit's image plugins, under their
// allocation limit, and takes the first QR payload only: it counts when it is
// a URL whose scheme is exactly "quillix" and whose host is exactly "pair".
// The link's sealed data is the session's to check.
QuickPairImageRead readQuickPairImage(const QString& file);

// The text of every QR code in `image`, in the scanner's order.
std::vector<std::string> qrPayloads(const QImage& image);

// One pixel per module, dark on white, without a quiet zone.
QImage qrModuleImage(const qr::ModuleMatrix& matrix);

}  // namespace quillix
