#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "kit/archive/connection/activity_archive_connection.h"
#include "kit/archive/queue/activity_local_event_queue.h"

namespace quillix {

// Where the archive keeps its connection and its queues, under the storage
// folder's "ActivityArchive".
struct ActivityArchiveLocation {
  static constexpr std::size_t maxConnectionBytes = 2'097'152;

  // "ActivityArchive/connection-v1.json"; none without a storage folder.
  static std::optional<std::filesystem::path> descriptor();
  // The stored connection, verified under the current personal-data epoch.
  // Over maxConnectionBytes `invalidConfiguration`; no storage folder
  // `storageFailure`; file, JSON and membership failures pass through.
  static ActivityArchiveConnection load();
  // Verifies and writes `connection` (0600 in a 0700 folder). Over a stored
  // connection of the same group that still verifies, the new membership
  // must be its successor; nothing is written otherwise.
  static void publish(const ActivityArchiveConnection& connection);
  // "ActivityArchive/GROUP/DEVICE/events.sqlite", opened or created.
  static std::shared_ptr<ActivityLocalEventQueue> queue(const ActivityArchiveConnection& connection);
  // After this device left its group: stops the capture, empties every
  // queue under `root`/ActivityArchive in place, removes the connection
  // file and deletes every capture-delegate key. A symbolic link at the
  // archive, a group or a device folder is `storageFailure`, with nothing
  // behind it touched; the first failure ends the purge.
  static void purgeForConfirmedDeparture(const std::filesystem::path& root);
};

}  // namespace quillix
