#include "app/frontend/controller/mac_archive_english_insertion.h"

#include <array>
#include <utility>

namespace quillix::MacArchiveEnglishInsertion {

bool printablePhysicalKey(std::int64_t keyCode) {
  // Inclusive ranges of virtual key codes.
  static constexpr std::array<std::pair<std::int64_t, std::int64_t>, 10> printable = {{
      {0, 35}, {37, 47}, {49, 50}, {65, 65}, {67, 67}, {69, 69}, {75, 75}, {78, 78}, {81, 89}, {91, 95},
  }};
  for (const auto& [low, high] : printable) {
    if (keyCode >= low && keyCode <= high) return true;
  }
  return false;
}

}  // namespace quillix::MacArchiveEnglishInsertion
