#include "platform/files/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/unique_fd.h"

namespace quillix::files {

MappedFile::MappedFile(const std::filesystem::path& path, std::size_t fallbackCap) {
  // Non-blocking, so that opening a pipe never hangs; refused just below.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) fail(errno == ENOENT || errno == ENOTDIR ? FileError::notFound : FileError::ioFailure);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) fail(FileError::ioFailure);
  if (!S_ISREG(status.st_mode)) fail(FileError::notRegularFile);
  const auto size = static_cast<std::size_t>(status.st_size);
  if (size > 0) {
    void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (mapping != MAP_FAILED) {
      mapped_ = static_cast<const std::uint8_t*>(mapping);
      mappedSize_ = size;
      return;
    }
  }
  // An empty file cannot be mapped; some file systems refuse mappings.
  copy_ = read(path, fallbackCap);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : mapped_(std::exchange(other.mapped_, nullptr)),
      mappedSize_(std::exchange(other.mappedSize_, 0)),
      copy_(std::move(other.copy_)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    unmap();
    mapped_ = std::exchange(other.mapped_, nullptr);
    mappedSize_ = std::exchange(other.mappedSize_, 0);
    copy_ = std::move(other.copy_);
  }
  return *this;
}

MappedFile::~MappedFile() { unmap(); }

void MappedFile::unmap() noexcept {
  if (mapped_ != nullptr) ::munmap(const_cast<std::uint8_t*>(mapped_), mappedSize_);
  mapped_ = nullptr;
  mappedSize_ = 0;
}

}  // namespace quillix::files
