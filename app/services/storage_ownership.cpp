#include "app/services/storage_ownership.h"

#include <unistd.h>

#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/folders.h"
#include "platform/text/utf8.h"

namespace quillix {

namespace {

constexpr std::size_t kHolderCap = 256;

}  // namespace

std::optional<StorageOwnership> StorageOwnership::claim(const std::filesystem::path& storage, std::string_view role) {
  files::createPrivateFolder(storage);
  try {
    StorageOwnership owned(files::FileLock::tryAcquire(storage / lockFileName));
    files::writeAtomically(storage / holderFileName,
                           bytesOf("process " + std::to_string(::getpid()) + ", " + std::string(role)));
    return owned;
  } catch (const Failure<files::FileError>& failure) {
    if (failure.error() == files::FileError::busy) return std::nullopt;
    throw;
  }
}

std::optional<std::string> StorageOwnership::holder(const std::filesystem::path& storage) {
  try {
    const Bytes bytes = files::read(storage / holderFileName, kHolderCap);
    std::string text(bytes.begin(), bytes.end());
    if (text.empty() || !text::isValidUtf8(text)) return std::nullopt;
    return text;
  } catch (const Failure<files::FileError>&) {
    return std::nullopt;
  }
}

std::string StorageOwnership::refusal(const std::filesystem::path& storage) {
  const std::optional<std::string> running = holder(storage);
  return "Quillix is already running on " + storage.string() + (running ? " (" + *running + ")" : std::string()) +
         ". A second Quillix would not learn what is typed in it; use the running one or quit it first.";
}

}  // namespace quillix
