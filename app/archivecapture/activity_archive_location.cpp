#include "app/archivecapture/activity_archive_location.h"

#include "app/coordination/personal_lexicon_location.h"
#include "app/coordination/reset/personal_data_reset.h"
#include "kit/archive/activity_error.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/folders.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;

fs::path archiveFolder() {
  const std::optional<fs::path> storage = PersonalLexiconLocation::directory();
  if (!storage) fail(ActivityError::storageFailure);
  return *storage / "ActivityArchive";
}

}  // namespace

std::optional<fs::path> ActivityArchiveLocation::descriptor() {
  const std::optional<fs::path> storage = PersonalLexiconLocation::directory();
  if (!storage) return std::nullopt;
  return *storage / "ActivityArchive" / "connection-v1.json";
}

ActivityArchiveConnection ActivityArchiveLocation::load() {
  const std::optional<fs::path> file = descriptor();
  if (!file) fail(ActivityError::storageFailure);
  Bytes stored;
  try {
    stored = files::read(*file, maxConnectionBytes);
  } catch (const Failure<files::FileError>& failure) {
    if (failure.error() == files::FileError::oversized) fail(ActivityError::invalidConfiguration);
    throw;
  }
  ActivityArchiveConnection connection = ActivityArchiveConnection::fromJson(json::parse(stored));
  connection.verified(PersonalDataReset::generation());
  return connection;
}

void ActivityArchiveLocation::publish(const ActivityArchiveConnection& connection) {
  const std::string epoch = PersonalDataReset::generation();
  connection.verified(epoch);
  const std::optional<fs::path> file = descriptor();
  if (!file) fail(ActivityError::storageFailure);
  std::optional<ActivityArchiveConnection> stored;
  try {
    stored = load();
  } catch (...) {
    // An unreadable or no longer valid file is replaced.
  }
  if (stored && stored->group == connection.group) {
    const VerifiedMembership current = stored->verified(epoch);
    stored->anchor.verify(connection.membership, &current);
  }
  files::createPrivateFolder(file->parent_path());
  files::writeAtomically(*file, viewOf(json::write(connection.toJson())));
}

std::shared_ptr<ActivityLocalEventQueue> ActivityArchiveLocation::queue(const ActivityArchiveConnection& connection) {
  const fs::path file =
      archiveFolder() / connection.group.text() / connection.device.text() / "events.sqlite";
  return std::make_shared<ActivityLocalEventQueue>(file, connection.group, connection.device);
}

}  // namespace quillix
