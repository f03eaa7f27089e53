#pragma once

#include <filesystem>
#include <vector>

#include "kit/learning/learning_entry.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// Where a device publishes the learned words it produced for cloud
// learning: "CloudLearningProducers/<producer>.json" in the Shared
// directory, with the current personal epoch, under "producer.lock" taken
// without waiting (held: Failure<SnapshotStoreError>(busy)). With
// `onlyIfAbsent` an existing snapshot of the producer stays.
class ProducerSnapshots {
 public:
  virtual ~ProducerSnapshots() = default;
  virtual void publish(const std::vector<LearningEntry>& words, const encoding::Uuid& producer,
                       const std::filesystem::path& directory, bool onlyIfAbsent) const = 0;
};

// The stand-in until learning sync comes: publishes nothing.
class NoProducerSnapshots final : public ProducerSnapshots {
 public:
  void publish(const std::vector<LearningEntry>&, const encoding::Uuid&, const std::filesystem::path&,
               bool) const override {}
};

}  // namespace quillix
