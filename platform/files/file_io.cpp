#include "platform/files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/crypto/random.h"
#include "platform/encoding/hex.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/unique_fd.h"

namespace quillix::files {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

[[noreturn]] void failOpening(int error) {
  fail(error == ENOENT || error == ENOTDIR ? FileError::notFound : FileError::ioFailure);
}

void writeAll(int fd, ByteView data) {
  while (!data.empty()) {
    ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) fail(FileError::ioFailure);
    data = data.subspan(static_cast<std::size_t>(written));
  }
}

void syncFolder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd || ::fsync(fd.get()) != 0) fail(FileError::ioFailure);
}

}  // namespace

Bytes read(const std::filesystem::path& path, std::size_t cap) {
  // Non-blocking, so that opening a pipe never hangs; refused just below.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) failOpening(errno);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) fail(FileError::ioFailure);
  if (!S_ISREG(status.st_mode)) fail(FileError::notRegularFile);

  Bytes content;
  std::size_t limit = cap == SIZE_MAX ? cap : cap + 1;
  while (content.size() < limit) {
    std::size_t offset = content.size();
    content.resize(offset + std::min(kChunk, limit - offset));
    ssize_t got = ::read(fd.get(), content.data() + offset, content.size() - offset);
    if (got < 0 && errno == EINTR) {
      content.resize(offset);
      continue;
    }
    if (got < 0) fail(FileError::ioFailure);
    content.resize(offset + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  if (content.size() > cap) fail(FileError::oversized);
  return content;
}

void writeAtomically(const std::filesystem::path& path, ByteView data) {
  std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  std::filesystem::path temporary =
      folder / ("." + path.filename().string() + ".tmp-" + encoding::hex(crypto::randomBytes(8)));
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) failOpening(errno);
  try {
    // The umask may only take bits away; make the mode exactly 0600.
    if (::fchmod(fd.get(), 0600) != 0) fail(FileError::ioFailure);
    writeAll(fd.get(), data);
    if (::fsync(fd.get()) != 0) fail(FileError::ioFailure);
    if (::close(fd.release()) != 0) fail(FileError::ioFailure);
    if (::rename(temporary.c_str(), path.c_str()) != 0) fail(FileError::ioFailure);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  syncFolder(folder);
}

}  // namespace quillix::files
