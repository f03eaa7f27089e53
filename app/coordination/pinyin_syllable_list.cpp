#include "app/coordination/pinyin_syllable_list.h"

#include <cstddef>
#include <exception>
#include <vector>

#include "platform/files/file_io.h"
#include "platform/text/utf8.h"

namespace quillix::pinyin_syllable_list {
namespace {

constexpr std::size_t maximumBytes = 8192;
constexpr std::size_t fewestLines = 300;
constexpr std::size_t mostLines = 600;
constexpr std::size_t longestSyllable = 8;

bool isSyllable(std::string_view line) {
  if (line.empty() || line.size() > longestSyllable) return false;
  for (char c : line)
    if (c < 'a' || c > 'z') return false;
  return true;
}

}  // namespace

std::optional<std::set<std::string>> parse(std::string_view text) {
  if (text.size() > maximumBytes || !text::isValidUtf8(text)) return std::nullopt;
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const auto line = text.substr(0, end);
    if (!line.empty()) lines.push_back(line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  if (lines.size() < fewestLines || lines.size() > mostLines) return std::nullopt;
  std::set<std::string> syllables;
  for (auto line : lines) {
    if (!isSyllable(line)) return std::nullopt;
    syllables.emplace(line);
  }
  return syllables;
}

std::optional<std::set<std::string>> read(const std::filesystem::path& file) {
  try {
    const auto bytes = files::readFollowingLinks(file, maximumBytes);
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quillix::pinyin_syllable_list
