#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "app/coordination/observation_file_version.h"
#include "kit/learning/model/learning_entry.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// A file written into the Shared directory under its own lock, and its
// version right after the write: what a publication takes back when the
// personal epoch moves on under it.
struct WrittenSharedFile {
  std::filesystem::path file;
  std::filesystem::path lock;
  ObservationFileVersion version;
};

// Where a device publishes the learned words it produced for cloud
// learning: "CloudLearningProducers/<producer>.json" in the Shared
// directory, with the current personal epoch, under "producer.lock" taken
// without waiting (held: Failure<SnapshotStoreError>(busy)). With
// `onlyIfAbsent` an existing snapshot of the producer stays. Answers the
// file it wrote, nothing when it wrote none.
class ProducerSnapshots {
 public:
  virtual ~ProducerSnapshots() = default;
  virtual std::optional<WrittenSharedFile> publish(const std::vector<LearningEntry>& words,
                                                   const encoding::Uuid& producer,
                                                   const std::filesystem::path& directory,
                                                   bool onlyIfAbsent) const = 0;
};

}  // namespace quillix
