#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace quillix::qr {

// The modules of one QR code, row by row, without its quiet zone.
struct ModuleMatrix {
  int width = 0;
  std::vector<bool> dark;  // width × width values

  bool isDark(int x, int y) const { return dark[static_cast<std::size_t>(y) * width + x]; }
};

// The code of `bytes` in 8-bit mode at error-correction level M, in the
// smallest version that holds them; none when they do not fit in any.
std::optional<ModuleMatrix> encode(ByteView bytes);

// An 8-bit grey image, one byte a pixel, rows without padding.
struct GreyImage {
  int width = 0;
  int height = 0;
  const std::uint8_t* pixels = nullptr;
};

// The text of every QR code found in `image`, in the scanner's order; codes
// without a payload are left out.
std::vector<std::string> decode(const GreyImage& image);

}  // namespace quillix::qr
