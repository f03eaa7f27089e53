#include "platform/files/phrase_count_file.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace quillix::files {
namespace {

// The number after a phrase's tab: digits up to the line's end or a carriage
// return; anything else, or a value that would pass 64 bits, reads as 0.
std::uint64_t numberIn(std::string_view field) {
  constexpr std::uint64_t largestBeforeDigit = 1844674407370955150ULL;
  std::uint64_t value = 0;
  for (char byte : field) {
    if (byte == '\r') break;
    if (byte < '0' || byte > '9' || value > largestBeforeDigit) return 0;
    value = value * 10 + static_cast<std::uint64_t>(byte - '0');
  }
  return value;
}

}  // namespace

std::unique_ptr<PhraseCountFile> PhraseCountFile::open(const std::filesystem::path& file, std::size_t maximumBytes) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error || size == 0 || size > maximumBytes) return nullptr;
  try {
    MappedFile data(file, maximumBytes);
    // The file may have changed since it was measured.
    if (data.bytes().empty() || data.bytes().size() > maximumBytes) return nullptr;
    return std::unique_ptr<PhraseCountFile>(new PhraseCountFile(std::move(data)));
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::uint64_t PhraseCountFile::count(std::string_view text) const {
  const auto bytes = data_.bytes();
  const std::string_view file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const auto length = file.size();
  std::size_t low = 0;
  std::size_t high = length;
  while (low < high) {
    const auto mid = low + (high - low) / 2;
    const auto newline = mid > low ? file.rfind('\n', mid - 1) : std::string_view::npos;
    const auto lineStart = newline == std::string_view::npos || newline < low ? low : newline + 1;
    auto phraseEnd = file.find_first_of("\t\n", lineStart);
    if (phraseEnd == std::string_view::npos) phraseEnd = length;
    auto lineEnd = file.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = length;
    const auto phrase = file.substr(lineStart, phraseEnd - lineStart);
    // Byte order: the character traits compare as unsigned bytes.
    const int order = phrase.compare(text);
    if (order == 0) {
      if (phraseEnd == length || file[phraseEnd] != '\t') return 0;
      return numberIn(file.substr(phraseEnd + 1, lineEnd - phraseEnd - 1));
    }
    if (order < 0)
      low = std::min(lineEnd + 1, length);
    else
      high = lineStart;
  }
  return 0;
}

}  // namespace quillix::files
