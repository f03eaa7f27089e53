#pragma once

#include <filesystem>
#include <string_view>
#include <type_traits>
#include <utility>

#include "kit/cloud/replica/cloud_learning_replica.h"
#include "kit/learning/publication/personal_data_epoch.h"
#include "platform/files/file_lock.h"

namespace quillix {

// One replica in a file of `directory`, changed under a lock that every
// process of the user shares. Bound to the scope of the activated replica
// (group, device, installation, generation, consent version): a stored
// replica of another scope is refused with `staleModel` and left alone.
// Every read and write first proves that the directory's personal epoch is
// still the one captured at creation (`InputDataError::invalidRecord`).
class CloudLearningReplicaStore {
 public:
  static constexpr std::string_view fileName = "cloud-learning-replica-v1.json";
  static constexpr std::string_view lockFileName = "cloud-learning-replica-v1.lock";
  // The whole stored form and one byte more, so that restore sees an oversized file as such.
  static constexpr std::size_t readLimit = CloudLearningReplica::kLargestEncoding + 1;

  // Captures the epoch now; touches no other file.
  CloudLearningReplicaStore(const std::filesystem::path& directory, CloudLearningReplica activatedReplica);

  const std::filesystem::path& file() const { return file_; }
  const std::filesystem::path& lock() const { return lock_; }
  const CloudLearningReplica& scope() const { return scope_; }
  const PersonalDataEpoch& epoch() const { return epoch_; }

  // The stored replica, or the activated one while no file exists; no lock.
  CloudLearningReplica read() const;

  // Under the lock, taken without waiting (`SnapshotStoreError::busy`):
  // reads the replica, lets `body` change it in place and writes it back
  // atomically, 0600, unless the body throws. Returns the body's value.
  template <typename Body>
  auto transaction(Body&& body) const {
    const files::FileLock held = lockForChange();
    CloudLearningReplica replica = read();
    if constexpr (std::is_void_v<decltype(body(replica))>) {
      std::forward<Body>(body)(replica);
      write(replica);
    } else {
      auto value = std::forward<Body>(body)(replica);
      write(replica);
      return value;
    }
  }

 private:
  // The epoch check, the private directory and the lock.
  files::FileLock lockForChange() const;
  // The scope check, the encoding, the epoch check again and the atomic write.
  void write(const CloudLearningReplica& replica) const;
  void requireScopeOf(const CloudLearningReplica& replica) const;

  std::filesystem::path directory_;
  std::filesystem::path file_;
  std::filesystem::path lock_;
  CloudLearningReplica scope_;
  PersonalDataEpoch epoch_;
};

}  // namespace quillix
