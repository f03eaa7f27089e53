#include "grammar_db_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <vector>

#include "double_array.h"
#include "grammar_build_error.h"
#include "grammar_key.h"
#include "platform/failure.h"

namespace quillix::grammar {
namespace {

constexpr char format[] = "Rime::Grammar/1.0";

std::int32_t storedValue(double weight) {
  if (!(weight > 1.0)) return 0;
  const double scaled = std::floor(std::log(weight) * 10000.0);
  return static_cast<std::int32_t>(std::min(scaled, static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

void putWord(std::vector<char>& out, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
}

}  // namespace

void write_grammar_db(const std::filesystem::path& file, const std::map<std::string, double>& weights) {
  // Texts the plugin cannot tell apart share one key and their weight.
  std::map<std::string, double> keyed;
  for (const auto& [text, weight] : weights) {
    if (text.empty()) fail(GrammarBuildError::invalidText);
    keyed[encode_key(text)] += weight;
  }
  std::vector<ArrayEntry> entries;
  entries.reserve(keyed.size());
  for (const auto& [key, weight] : keyed) entries.emplace_back(key, storedValue(weight));
  const auto units = build_double_array(entries);

  // Metadata: format name padded to 32 bytes, checksum (unused), unit count
  // and the offset from this field to the array, all little-endian.
  std::vector<char> image(32, '\0');
  std::memcpy(image.data(), format, sizeof format - 1);
  putWord(image, 0);
  putWord(image, static_cast<std::uint32_t>(units.size()));
  putWord(image, 4);
  image.reserve(image.size() + 4 * units.size());
  for (auto unit : units) putWord(image, unit);

  const auto temporary = std::filesystem::path(file).concat(".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    if (!out.flush()) fail(GrammarBuildError::unwritableModel);
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) fail(GrammarBuildError::unwritableModel);
}

}  // namespace quillix::grammar
