#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/cloud/components/cloud_learning_component_records.h"
#include "kit/cloud/replica/cloud_learning_replica.h"
#include "kit/cloud/rpc/cloud_learning_text_policy.h"
#include "kit/learning/model/learning_entry.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// Moves a device's producers onto the component path and keeps them there:
// per producer the baseline, then its changes, each receipt checked against
// the records believed accepted, and the shared model followed in its
// replica until it includes every producer's last accepted component. A
// plain value: its driver makes every exchange and stores it. Every
// operation either completes or leaves the migration exactly as it was.
class CloudLearningComponentMigration {
 public:
  static constexpr std::size_t kLargestState = 12'582'912;
  static constexpr std::size_t kLargestPublication = 128;
  // Room kept in the state file for a pending publication's own fields.
  static constexpr std::size_t kPublicationFrame = 1024;

  struct Producer {
    // By entry id: what the service accepted, and the copy the model is known to include.
    std::map<std::string, LearningEntry> accepted;
    std::map<std::string, LearningEntry> represented;
    std::optional<CloudLearningComponentReceipt> receipt;
    std::optional<CloudLearningProducerWatermark> bootstrapWatermark;
    std::optional<CloudLearningComponentPublication> pending;
    bool baselineComplete = false;
    // By entry id: records the service refused for good, as they were sent.
    // They go again only once they change.
    std::map<std::string, LearningEntry> setAside;
  };

  struct MigrationAudit {
    struct ProducerAudit {
      encoding::Uuid producerID;
      std::int64_t acceptedRecords = 0;
      std::int64_t representedRecords = 0;
      std::optional<std::uint64_t> receiptRevision;
      std::optional<std::uint64_t> bootstrapRevision;
      bool pendingPublication = false;
      bool baselineComplete = false;
      friend bool operator==(const ProducerAudit&, const ProducerAudit&) = default;
    };
    bool ready = false;
    std::uint64_t modelVersion = 0;
    std::vector<ProducerAudit> producers;
    std::int64_t pendingPublications = 0;
    bool legacyReadFallbackRequired = true;
    friend bool operator==(const MigrationAudit&, const MigrationAudit&) = default;
  };

  explicit CloudLearningComponentMigration(CloudLearningReplica model);

  const CloudLearningReplica& model() const { return model_; }
  // Keyed by the producer's upper-case identifier text.
  const std::map<std::string, Producer>& producers() const { return producers_; }
  bool ready() const { return ready_; }

  // Adds a producer from the service's copy of its component (operation 7's
  // answer): `invalid` for a known producer or a snapshot that does not hold
  // together, a record's own `InputDataError`, `oversized` when the
  // migration already holds as many producers as a stored state may.
  void bootstrap(const CloudLearningComponentSnapshot& snapshot);
  // The publication to send next, kept pending until its receipt; nothing
  // when the producer has nothing to send. `records` are the producer's
  // component records made from its current entries.
  std::optional<CloudLearningComponentPublication> prepare(const encoding::Uuid& producer,
                                                           const std::vector<LearningEntry>& records);
  // Applies the answer to the pending publication (`invalid`, `badHash`).
  void receive(const CloudLearningComponentReceipt& receipt);
  // The service refused the pending publication itself, for good: its
  // records are set aside and the producer goes on without them
  // (`invalid` when nothing is pending).
  void setAside(const encoding::Uuid& producer);
  // Stages a page of the newer algorithm (`unsupported` otherwise) into the
  // replica and recomputes what the model represents and whether all is ready.
  void stage(const CloudLearningDelta& page, const CloudLearningTextPolicy& policy);

  MigrationAudit audit() const;

  // The state file's content; `oversized` beyond 12 MiB, which the other
  // operations keep it from reaching.
  Bytes data() const;
  // Reads and checks a state file; more than 12 MiB is `oversized` before
  // reading, the JSON layer's and the replica's errors pass on.
  static CloudLearningComponentMigration restore(ByteView bytes);

  // The rank scores of the current entries of each producer, or nothing
  // while the migration is not ready or an entry is invalid. Never throws.
  std::optional<std::map<std::string, double>> scores(
      const std::map<encoding::Uuid, std::vector<LearningEntry>>& current) const;

 // Whether the last `prepare` or `bootstrap` left records out for a limit:
  // the 10,000 accepted records of a producer or the room of the state file.
  bool leftRecordsOut() const { return leftRecordsOut_; }

 private:
  void requireRoomForANewProducer() const;
  // The most the state file could take as it is: the replica at its cap and
  // every producer's accepted records represented too.
  std::size_t largestStateBytes() const;
  static std::size_t largestProducerBytes(const std::string& key, const Producer& producer);
  // What one record adds to a map of records when written.
  static std::size_t recordBytes(const std::string& id, const LearningEntry& record);

  CloudLearningReplica model_;
  std::map<std::string, Producer> producers_;
  bool ready_ = false;
  bool leftRecordsOut_ = false;
};

}  // namespace quillix
