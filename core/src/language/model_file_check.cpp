#include "language/model_file_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <istream>
#include <string_view>
#include <vector>

namespace quillix::language {
namespace {

constexpr std::size_t metadata_size = 44;
constexpr std::string_view format_tag = "Rime::Grammar/";
constexpr std::size_t unit_count_at = 36;
constexpr std::size_t array_offset_at = 40;
constexpr std::uint64_t unit_size = 4;

constexpr std::uint32_t leaf_bit = 1u << 31;

std::uint32_t littleEndian(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// A lookup steps from node `id` to the unit (id ^ offset ^ byte) for any byte
// of the query, and reads a node's value at (id ^ offset): every node's block
// of 256 children must lie inside the array. Leaf units hold values, not
// offsets, and are never stepped from.
bool childrenInside(std::istream& in, std::uint64_t units) {
  constexpr std::size_t chunk_units = 16384;
  std::vector<unsigned char> chunk(chunk_units * unit_size);
  for (std::uint64_t id = 0; id < units;) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_units, units - id));
    if (!in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(count * unit_size))) return false;
    for (std::size_t k = 0; k < count; ++k, ++id) {
      const std::uint32_t unit = littleEndian(chunk.data() + k * unit_size);
      if ((unit & leaf_bit) != 0) continue;
      const std::uint64_t offset = (unit >> 10) << ((unit & (1u << 9)) >> 6);
      if (((id ^ offset) | 0xFF) >= units) return false;
    }
  }
  return true;
}

}  // namespace

bool model_file_plausible(const std::filesystem::path& file) {
  std::error_code error;
  const std::uint64_t size = std::filesystem::file_size(file, error);
  if (error || size < metadata_size) return false;
  std::ifstream in(file, std::ios::binary);
  std::array<unsigned char, metadata_size> metadata{};
  if (!in.read(reinterpret_cast<char*>(metadata.data()), metadata_size)) return false;
  if (std::memcmp(metadata.data(), format_tag.data(), format_tag.size()) != 0) return false;

  const std::uint64_t units = littleEndian(metadata.data() + unit_count_at);
  const auto offset = static_cast<std::int32_t>(littleEndian(metadata.data() + array_offset_at));
  if (units == 0 || offset <= 0) return false;
  const std::uint64_t start = array_offset_at + static_cast<std::uint64_t>(offset);
  if (start < metadata_size || start + units * unit_size > size) return false;
  in.seekg(static_cast<std::streamoff>(start));
  return childrenInside(in, units);
}

}  // namespace quillix::language
