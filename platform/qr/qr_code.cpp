#include "platform/qr/qr_code.h"

#include <memory>

#include <qrencode.h>
#include <zbar.h>

namespace quillix::qr {

std::optional<ModuleMatrix> encode(ByteView bytes) {
  // Version 0 asks for the smallest version that fits.
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(static_cast<int>(bytes.size()), bytes.data(), 0, QR_ECLEVEL_M), &QRcode_free);
  if (!code) return std::nullopt;
  ModuleMatrix matrix;
  matrix.width = code->width;
  const std::size_t modules = static_cast<std::size_t>(code->width) * code->width;
  matrix.dark.resize(modules);
  // The lowest bit of each byte is the module's colour; the others say what the module is for.
  for (std::size_t i = 0; i < modules; ++i) matrix.dark[i] = (code->data[i] & 1) != 0;
  return matrix;
}

std::vector<std::string> decode(const GreyImage& image) {
  std::vector<std::string> payloads;
  if (image.width <= 0 || image.height <= 0 || !image.pixels) return payloads;
  const std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)> scanner(
      zbar::zbar_image_scanner_create(), &zbar::zbar_image_scanner_destroy);
  // Every symbology off, then QR alone on.
  zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
  zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
  // The payload's own bytes, not a guess at their character set converted.
  zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);

  const std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)> frame(zbar::zbar_image_create(),
                                                                                      &zbar::zbar_image_destroy);
  zbar::zbar_image_set_format(frame.get(), zbar_fourcc('Y', '8', '0', '0'));
  zbar::zbar_image_set_size(frame.get(), static_cast<unsigned>(image.width), static_cast<unsigned>(image.height));
  // Borrowed: no cleanup handler, the caller keeps the pixels.
  zbar::zbar_image_set_data(frame.get(), image.pixels,
                            static_cast<unsigned long>(image.width) * static_cast<unsigned long>(image.height),
                            nullptr);
  if (zbar::zbar_scan_image(scanner.get(), frame.get()) <= 0) return payloads;
  for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(frame.get()); symbol;
       symbol = zbar::zbar_symbol_next(symbol)) {
    const char* data = zbar::zbar_symbol_get_data(symbol);
    const unsigned length = zbar::zbar_symbol_get_data_length(symbol);
    if (!data || length == 0) continue;
    payloads.emplace_back(data, length);
  }
  return payloads;
}

}  // namespace quillix::qr
