#include "platform/spell/dictionary_lines.h"

namespace quillix::spell {

std::vector<std::string_view> dictionaryEntryLines(std::string_view text) {
  std::vector<std::string_view> lines;
  auto start = text.find('\n');
  while (start != std::string_view::npos && start < text.size()) {
    ++start;
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    auto line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    start = end;
  }
  return lines;
}

}  // namespace quillix::spell
