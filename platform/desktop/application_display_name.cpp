#include "platform/desktop/application_display_name.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/paths/paths.h"

namespace quillix::desktop {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLongestEntry = 1 << 20;

std::vector<fs::path> applicationFolders() {
  std::vector<fs::path> folders{paths::supportFolder() / "applications"};
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::stringstream list(dirs != nullptr && dirs[0] != '\0' ? dirs : "/usr/local/share:/usr/share");
  for (std::string dir; std::getline(list, dir, ':');) {
    if (!dir.empty() && dir[0] == '/') folders.push_back(fs::path(dir) / "applications");
  }
  return folders;
}

// The names of the entry's "[Desktop Entry]" group, best first.
std::optional<std::string> nameIn(std::istream& entry) {
  std::optional<std::string> plain, chinese, simplified;
  bool inGroup = false;
  std::size_t read = 0;
  for (std::string line; std::getline(entry, line) && read < kLongestEntry;) {
    read += line.size() + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with('[')) {
      inGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inGroup) continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    std::string value = line.substr(equals + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    if (value.empty()) continue;
    if (key == "Name") plain = value;
    else if (key == "Name[zh]") chinese = value;
    else if (key == "Name[zh_CN]") simplified = value;
  }
  if (simplified) return simplified;
  if (chinese) return chinese;
  return plain;
}

}  // namespace

std::optional<std::string> applicationDisplayName(std::string_view identifier) {
  if (identifier.empty() || identifier.front() == '.' || identifier.find_first_of("/\\") != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string file = std::string(identifier) + ".desktop";
  for (const fs::path& folder : applicationFolders()) {
    std::error_code error;
    if (!fs::is_regular_file(folder / file, error)) continue;
    std::ifstream entry(folder / file);
    if (!entry) continue;
    // The first entry found is the one the desktop uses, named or not.
    return nameIn(entry);
  }
  return std::nullopt;
}

}  // namespace quillix::desktop
