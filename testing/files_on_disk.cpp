#include "testing/files_on_disk.h"

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

#include "platform/bytes.h"
#include "platform/files/file_io.h"

namespace quillix::testing {

namespace fs = std::filesystem;

void placeFile(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string contentOf(const fs::path& path) { return textOf(files::read(path, 1 << 20)); }

unsigned modeOf(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) throw std::runtime_error("no such item: " + path.string());
  return status.st_mode & 07777;
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

bool present(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

}  // namespace quillix::testing
