#include "platform/files/unchanged_file_reads.h"

#include <chrono>
#include <map>
#include <string>
#include <mutex>
#include <utility>

#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/file_version.h"

namespace quillix::files {
namespace {

// Far beyond the file systems' time stamp resolution.
constexpr auto settledAfter = std::chrono::milliseconds(100);

struct Remembered {
  FileVersion version;
  std::chrono::system_clock::time_point readAt;
  std::shared_ptr<const Bytes> content;
};

std::chrono::system_clock::time_point modifiedAt(const FileVersion& version) {
  const auto since =
      std::chrono::seconds(version.modifiedSeconds) + std::chrono::nanoseconds(version.modifiedNanoseconds);
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

std::mutex& guard() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::pair<std::string, std::size_t>, Remembered>& remembered() {
  static std::map<std::pair<std::string, std::size_t>, Remembered> reads;
  return reads;
}

}  // namespace

std::shared_ptr<const Bytes> readUnlessUnchanged(const std::filesystem::path& path, std::size_t cap) {
  const FileVersion before = versionOf(path);
  // Missing is the usual state of some of these files; no exception for it.
  if (!before.exists) return nullptr;
  const std::pair key(path.native(), cap);
  if (before.regularFile) {
    const std::lock_guard lock(guard());
    const auto found = remembered().find(key);
    if (found != remembered().end() && found->second.version == before &&
        found->second.readAt - modifiedAt(before) > settledAfter) {
      return found->second.content;
    }
  }
  const auto readAt = std::chrono::system_clock::now();
  std::shared_ptr<const Bytes> content;
  try {
    content = std::make_shared<const Bytes>(read(path, cap));
  } catch (const Failure<FileError>& failure) {
    if (failure.error() != FileError::notFound) throw;
  }
  const std::lock_guard lock(guard());
  if (before.regularFile && content) {
    remembered()[key] = Remembered{before, readAt, content};
  } else {
    remembered().erase(key);
  }
  return content;
}

}  // namespace quillix::files
