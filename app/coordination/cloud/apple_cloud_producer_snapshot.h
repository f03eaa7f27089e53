#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/coordination/producer_snapshots.h"
#include "kit/learning/capacity/learning_capacity_reference.h"
#include "kit/learning/model/learning_entry.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// The words of one producer (this device's replica, or one brought in by a
// migration seed) as the cloud learning pass reads them: one file per
// producer in "CloudLearningProducers" of the Shared directory. Writers hold
// "producer.lock" without waiting (held: Failure<SnapshotStoreError>(busy));
// readers rely on every write replacing the file whole. Every operation is
// fenced by the personal epoch of the Shared directory.
struct AppleCloudProducerSnapshot {
  static constexpr std::string_view folderName = "CloudLearningProducers";
  static constexpr std::string_view lockFileName = "producer.lock";
  static constexpr std::size_t fileByteLimit = 4'194'304;
  static constexpr std::size_t runtimeByteLimit = 12'582'912;
  static constexpr std::size_t filesPerFolder = 8;

  // Runs just before an epoch is checked the second time, ahead of a write:
  // where a test resets personal data under the operation.
  using BeforeWrite = std::function<void()>;

  std::int64_t version = 2;
  std::string personalEpoch;
  encoding::Uuid producer;
  std::vector<LearningEntry> entries;
  std::optional<LearningCapacityReference> capacityProfile;

  // Version 2 must name "expanded-10000" version 2 and version 1 nothing,
  // else Failure<InputDataError>(incompatibleSchema); a profile that does not
  // exist is Failure<LearningCapacityProfileError>(unknownProfile). The JSON
  // reader's errors pass through.
  static AppleCloudProducerSnapshot decode(ByteView data);
  // Keys sorted at every level, so equal snapshots give equal bytes;
  // Failure<InputDataError>(oversized) past 4 MiB.
  Bytes encode() const;
  // The current epoch, at most 10,000 entries, distinct ids, every entry
  // valid and counted for the producer alone; else invalidRecord (an entry's
  // own validation error as it is).
  void validate() const;

  static std::filesystem::path folder(const std::filesystem::path& directory);
  static std::string fileName(const encoding::Uuid& producer);

  // Merges `entries`, in producer form, into the producer's stored snapshot
  // and replaces it when its bytes change. With `onlyIfAbsent` an existing
  // snapshot stays and the input is not looked at. A new producer is refused
  // with oversized while the folder holds eight snapshots. Answers the file
  // it wrote.
  static std::optional<WrittenSharedFile> publish(const std::vector<LearningEntry>& entries,
                                                  const encoding::Uuid& producer,
                                                  const std::filesystem::path& directory, bool onlyIfAbsent,
                                                  const BeforeWrite& beforeWrite = nullptr);
  // This device's first snapshot from the committed learning of `base`, when
  // it has none yet. Without a usable replica id or runtime file it does
  // nothing; a pending engine import is Failure<LearningSyncFailure>(busy).
  static void seedCommittedProducer(const std::filesystem::path& base, const std::filesystem::path& directory);
  // Rewrites every version-1 snapshot as version 2, entries in stored order.
  static void migrateCurrent(const std::filesystem::path& directory, const BeforeWrite& beforeWrite = nullptr);
  // Every snapshot, in byte order of the file names; the first bad file
  // fails the whole read.
  static std::vector<AppleCloudProducerSnapshot> read(const std::filesystem::path& directory);
};

// Learning coordination's publisher of this device's words.
class AppleProducerSnapshots final : public ProducerSnapshots {
 public:
  std::optional<WrittenSharedFile> publish(const std::vector<LearningEntry>& words, const encoding::Uuid& producer,
                                           const std::filesystem::path& directory,
                                           bool onlyIfAbsent) const override {
    return AppleCloudProducerSnapshot::publish(words, producer, directory, onlyIfAbsent);
  }
};

}  // namespace quillix
