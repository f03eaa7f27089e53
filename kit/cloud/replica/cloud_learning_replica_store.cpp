#include "kit/cloud/replica/cloud_learning_replica_store.h"

#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/learning/publication/snapshot_store_error.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/folders.h"
#include "platform/files/link_aside.h"

namespace quillix {

CloudLearningReplicaStore::CloudLearningReplicaStore(const std::filesystem::path& directory,
                                                     CloudLearningReplica activatedReplica)
    : directory_(directory),
      file_(directory / fileName),
      lock_(directory / lockFileName),
      scope_(std::move(activatedReplica)),
      epoch_(directory) {}

CloudLearningReplica CloudLearningReplicaStore::read() const {
  epoch_.requireCurrent();
  Bytes bytes;
  try {
    bytes = files::read(file_, readLimit);
  } catch (const Failure<files::FileError>& failure) {
    // A link is never read through; the next change sets it aside.
    if (failure.error() == files::FileError::notFound || failure.error() == files::FileError::symbolicLink) {
      return scope_;
    }
    if (failure.error() == files::FileError::oversized) fail(CloudLearningError::oversized);
    throw;
  }
  CloudLearningReplica replica = CloudLearningReplica::restore(bytes);
  requireScopeOf(replica);
  return replica;
}

files::FileLock CloudLearningReplicaStore::lockForChange() const {
  epoch_.requireCurrent();
  files::createPrivateFolder(directory_);
  files::FileLock lock = [&] {
    try {
      return files::FileLock::tryAcquire(lock_);
    } catch (const Failure<files::FileError>& failure) {
      if (failure.error() == files::FileError::busy) fail(SnapshotStoreError::busy);
      throw;
    }
  }();
  files::setAsideLink(file_);
  return lock;
}

void CloudLearningReplicaStore::write(const CloudLearningReplica& replica) const {
  requireScopeOf(replica);
  const Bytes encoded = replica.persistedData();
  // A personal data reset while the body ran: nothing of before it is written.
  epoch_.requireCurrent();
  // The temporary file is 0600 from its creation, so the words are never
  // readable by others, not even before the rename.
  files::writeAtomically(file_, encoded);
}

void CloudLearningReplicaStore::requireScopeOf(const CloudLearningReplica& replica) const {
  if (replica.group() != scope_.group() || replica.device() != scope_.device() ||
      replica.installation() != scope_.installation() || replica.generation() != scope_.generation() ||
      replica.consentVersion() != scope_.consentVersion()) {
    fail(CloudLearningError::staleModel);
  }
}

}  // namespace quillix
