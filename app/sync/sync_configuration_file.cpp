#include "app/sync/sync_configuration_file.h"

#include <optional>

#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/link_aside.h"

namespace quillix::sync {

SyncConfiguration loadConfiguration(const std::filesystem::path& file) {
  // Never read through, a link would keep the session from ever starting;
  // its one writer is the session that loads it.
  if (files::setAsideLink(file)) return {};
  Bytes stored;
  try {
    stored = files::read(file, kConfigurationByteLimit);
  } catch (const Failure<files::FileError>& failure) {
    if (failure.error() == files::FileError::notFound) return {};
    throw;
  }
  return SyncConfiguration::decode(stored);
}

void saveConfiguration(const SyncConfiguration& configuration, const std::filesystem::path& file,
                       defaults::Defaults& appGroup) {
  const std::string text = json::write(configuration.toJson());
  // What to put back: the old text, or its absence. A file that cannot be
  // read (a folder, more than the limit) is left to the write, which either
  // fails on it or replaces what no load would take anyway.
  std::optional<Bytes> before;
  bool absentBefore = false;
  try {
    before = files::read(file, kConfigurationByteLimit);
  } catch (const Failure<files::FileError>& failure) {
    absentBefore = failure.error() == files::FileError::notFound;
  }
  const MirroredValues mirrored = mirroredValues(appGroup);
  files::writeAtomically(file, bytesOf(text));
  try {
    mirrorSharing(configuration, appGroup);
  } catch (...) {
    // Both as they were, or the refused change would be loaded at the next start.
    try {
      if (before) {
        files::writeAtomically(file, *before);
      } else if (absentBefore) {
        std::filesystem::remove(file);
      }
    } catch (const std::exception&) {
    }
    restoreMirrored(mirrored, appGroup);
    throw;
  }
}

}  // namespace quillix::sync
