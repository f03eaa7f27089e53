#include "app/sync/sync_configuration_file.h"

#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/json/json.h"

namespace quillix::sync {

SyncConfiguration loadConfiguration(const std::filesystem::path& file) {
  Bytes stored;
  try {
    stored = files::read(file, kConfigurationByteLimit);
  } catch (const Failure<files::FileError>& failure) {
    if (failure.error() == files::FileError::notFound) return {};
    throw;
  }
  return SyncConfiguration::fromJson(json::parse(stored));
}

void saveConfiguration(const SyncConfiguration& configuration, const std::filesystem::path& file,
                       defaults::Defaults& appGroup) {
  const std::string text = json::write(configuration.toJson());
  files::writeAtomically(file, bytesOf(text));
  mirrorSharing(configuration, appGroup);
}

}  // namespace quillix::sync
