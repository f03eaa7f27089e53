#include "app/engine/storage_epoch.h"

#include <exception>

#include "platform/encoding/uuid.h"
#include "platform/files/unchanged_file_reads.h"

namespace quillix {

std::string epochOfStorageFolder(const std::filesystem::path& folder) {
  constexpr const char* initialEpoch = "initial";
  constexpr std::size_t uuidLength = 36;
  try {
    // Asked for on every key: read again only when the file changed.
    const auto bytes = files::readUnlessUnchanged(folder / "privacy-reset-generation-v1.txt", uuidLength);
    if (!bytes) return initialEpoch;
    std::string text(bytes->begin(), bytes->end());
    if (text.size() != uuidLength) return initialEpoch;
    encoding::Uuid::parse(text);
    return text;
  } catch (const std::exception&) {
    return initialEpoch;
  }
}

}  // namespace quillix
