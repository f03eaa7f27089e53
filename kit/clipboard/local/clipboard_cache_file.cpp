#include "kit/clipboard/local/clipboard_cache_file.h"

#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/folders.h"

namespace quillix {

std::optional<Bytes> readCacheFile(const std::filesystem::path& file, std::size_t cap, ClipboardCacheError overCap) {
  try {
    return files::read(file, cap);
  } catch (const Failure<files::FileError>& failure) {
    if (failure.error() == files::FileError::notFound) return std::nullopt;
    if (failure.error() == files::FileError::oversized) fail(overCap);
    throw;
  }
}

void writeCacheFile(const std::filesystem::path& file, ByteView bytes) {
  files::createPrivateFolder(file.parent_path());
  files::writeAtomically(file, bytes);
}

void clearCacheFile(const std::filesystem::path& file) { files::removeItem(file); }

}  // namespace quillix
