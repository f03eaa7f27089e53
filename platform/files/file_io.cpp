#include "platform/files/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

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

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kNonceDigits = 16;

// "." + target name + ".tmp-" + writer's process id + "-" + 16 hex digits:
// whoever meets it later can tell whether its writer still runs.
std::string temporaryName(const std::filesystem::path& path) {
  return "." + path.filename().string() + std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" +
         encoding::hex(crypto::randomBytes(kNonceDigits / 2));
}

// The target a temporary of ours belongs to, and its writer.
struct Temporary {
  std::string target;
  pid_t writer;
};

std::optional<Temporary> temporaryOf(std::string_view name) {
  const auto mark = name.rfind(kTemporaryMark);
  if (name.size() < 2 || name.front() != '.' || mark == std::string_view::npos || mark < 2) return std::nullopt;
  const auto rest = name.substr(mark + kTemporaryMark.size());
  const auto dash = rest.find('-');
  if (dash == std::string_view::npos || rest.size() - dash - 1 != kNonceDigits) return std::nullopt;
  if (!std::all_of(rest.begin() + static_cast<std::ptrdiff_t>(dash) + 1, rest.end(),
                   [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
    return std::nullopt;
  }
  pid_t writer = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, writer);
  if (error != std::errc() || end != rest.data() + dash || writer <= 0) return std::nullopt;
  return Temporary{std::string(name.substr(1, mark - 1)), writer};
}

bool isGone(pid_t process) { return ::kill(process, 0) != 0 && errno == ESRCH; }

// Removes the temporaries in `folder` that `abandoned` says nobody will
// finish. unlink never follows a link; what cannot be removed stays for the
// next write.
template <typename Abandoned>
void removeTemporaries(const std::filesystem::path& folder, Abandoned abandoned) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (auto temporary = temporaryOf(name); temporary && abandoned(*temporary)) ::unlink(it->path().c_str());
  }
}

void syncFolder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd || ::fsync(fd.get()) != 0) fail(FileError::ioFailure);
}

Bytes readOpening(const std::filesystem::path& path, std::size_t cap, int extraFlags) {
  // Non-blocking, so that opening a pipe never hangs; refused just below.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | extraFlags));
  if (!fd && errno == ELOOP && (extraFlags & O_NOFOLLOW) != 0) fail(FileError::symbolicLink);
  if (!fd) failOpening(errno);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) fail(FileError::ioFailure);
  if (!S_ISREG(status.st_mode)) fail(FileError::notRegularFile);

  Bytes content;
  std::size_t limit = cap == SIZE_MAX ? cap : cap + 1;
  // Room for the file as it stands and one byte more to meet its end, so a
  // large file is held once rather than grown into twice its size.
  content.reserve(std::min(limit, static_cast<std::size_t>(status.st_size) + 1));
  while (content.size() < limit) {
    std::size_t offset = content.size();
    std::size_t room = std::min(kChunk, limit - offset);
    if (offset < content.capacity()) room = std::min(room, content.capacity() - offset);
    content.resize(offset + room);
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

}  // namespace

Bytes read(const std::filesystem::path& path, std::size_t cap) { return readOpening(path, cap, O_NOFOLLOW); }

Bytes readFollowingLinks(const std::filesystem::path& path, std::size_t cap) { return readOpening(path, cap, 0); }

void writeAtomically(const std::filesystem::path& path, ByteView data) {
  std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  // A writer killed half way leaves its temporary behind; the next write to
  // the folder clears it once that writer is gone.
  const pid_t self = ::getpid();
  removeTemporaries(folder, [&](const Temporary& temporary) {
    return temporary.writer != self && isGone(temporary.writer);
  });
  std::filesystem::path temporary = folder / temporaryName(path);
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

void removeTemporariesOf(const std::filesystem::path& path) {
  const std::string target = path.filename().string();
  removeTemporaries(path.parent_path().empty() ? "." : path.parent_path(),
                    [&](const Temporary& temporary) { return temporary.target == target; });
}

}  // namespace quillix::files
