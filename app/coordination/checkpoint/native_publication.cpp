// Publication of a committed native checkpoint for the system's other
// processes: the shared learning snapshot, this device's producer snapshot
// and the shared recency file, in that order.
#include "app/coordination/learning_lock.h"
#include "app/coordination/learning_sync_failure.h"
#include "app/coordination/local_learning_coordinator.h"
#include "app/coordination/reset/personal_data_reset.h"
#include "platform/failure.h"
#include "platform/files/file_lock.h"
#include "platform/files/folders.h"

namespace quillix {

namespace fs = std::filesystem;

namespace {

// Takes back what a publication wrote once the personal epoch moved on
// under it: each file still as written is removed under its own lock, so
// no word of the erased epoch stays shared. A later writer's file stays.
void withdraw(const std::vector<WrittenSharedFile>& written) {
  for (const WrittenSharedFile& item : written) {
    try {
      const files::FileLock lock = takeLearningLock(item.lock);
      if (ObservationFileVersion::read(item.file) == item.version) files::removeItem(item.file);
    } catch (const std::exception&) {
      // The reset removes the shared files itself; this only closes the gap.
    }
  }
}

}  // namespace

std::optional<encoding::Uuid> LocalLearningCoordinator::deviceUuid() const {
  try {
    return encoding::Uuid::parse(device_);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void LocalLearningCoordinator::publishCompletedNative(const CompletedNativeCheckpoint& completed,
                                                      const std::optional<SnapshotPublisher>& by) {
  requireGuard();
  if (!by) return;
  const LearningImportJournal journal = readJournal();
  if (journal.pending()) fail(LearningImportJournal::JournalError::importPending);
  const Bytes exported = journal.checkpoint().model().exported();

  std::vector<WrittenSharedFile> written;
  const fs::path& shared = refreshSharedDirectory_;
  shared_.publish(exported, *by);
  written.push_back({shared_.file(), shared / SharedLearningSnapshot::lockFileName,
                     ObservationFileVersion::read(shared_.file())});
  try {
    if (by->allowsRemoteSync()) {
      if (const std::optional<encoding::Uuid> producer = deviceUuid()) {
        if (std::optional<WrittenSharedFile> file =
                cloudLearning_.producerSnapshots->publish(completed.entries, *producer, shared, false)) {
          written.push_back(std::move(*file));
        }
      }
      if (recencyGroup_ && recencyMembershipEpoch_ && recent_) {
        // A file left as it was is not this publication's to take back.
        const bool merged = recencyBridge_.mergeIfCurrent(recent_->persisted().archive, *recencyGroup_,
                                                          *recencyMembershipEpoch_, maintenancePermitted_);
        if (merged) {
          written.push_back({recencyBridge_.file(), shared / AppleRecencyBridge::lockName,
                             ObservationFileVersion::read(recencyBridge_.file())});
        }
      }
    }
    requireGuard();
  } catch (...) {
    if (PersonalDataReset::generation() != personalEpoch_) withdraw(written);
    throw;
  }
}

}  // namespace quillix
