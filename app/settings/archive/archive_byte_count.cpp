#include "app/settings/archive/archive_byte_count.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace quillix {

std::string archiveByteCount(std::int64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " 字节";
  constexpr std::array<const char*, 4> units{"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1000;
  std::size_t unit = 0;
  const auto tenths = [](double v) { return std::round(v * 10) / 10; };
  while (unit + 1 < units.size() && tenths(value) >= 1000) {
    value /= 1000;
    ++unit;
  }
  const double shown = tenths(value);
  char text[64];
  std::snprintf(text, sizeof text, shown == std::floor(shown) ? "%.0f %s" : "%.1f %s", shown, units[unit]);
  return text;
}

}  // namespace quillix
