#include "learning/private_copy.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/files/unique_fd.h"

namespace quillix::bridge {
namespace {

bool writeAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::optional<PrivateCopy> PrivateCopy::write(const std::string& folder, std::string_view content) {
  std::string name = folder + "/.quillix-import-XXXXXX";
  std::vector<char> pattern(name.begin(), name.end());
  pattern.push_back('\0');
  // mkostemp creates the file exclusively with mode 0600.
  files::UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd) return std::nullopt;
  PrivateCopy copy(std::string(pattern.data()));
  if (!writeAll(fd.get(), content)) return std::nullopt;
  if (::close(fd.release()) != 0) return std::nullopt;
  return copy;
}

PrivateCopy::~PrivateCopy() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace quillix::bridge
