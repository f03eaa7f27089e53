#include "app/engine/storage_epoch.h"

#include <exception>

#include "platform/encoding/uuid.h"
#include "platform/files/file_io.h"

namespace quillix {

std::string epochOfStorageFolder(const std::filesystem::path& folder) {
  constexpr const char* initialEpoch = "initial";
  constexpr std::size_t uuidLength = 36;
  try {
    const auto bytes = files::read(folder / "privacy-reset-generation-v1.txt", uuidLength);
    std::string text(bytes.begin(), bytes.end());
    if (text.size() != uuidLength) return initialEpoch;
    encoding::Uuid::parse(text);
    return text;
  } catch (const std::exception&) {
    return initialEpoch;
  }
}

}  // namespace quillix
