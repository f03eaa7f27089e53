#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/cloud/rpc/cloud_learning_delta.h"
#include "kit/cloud/rpc/cloud_learning_event.h"
#include "kit/cloud/rpc/cloud_learning_layout.h"
#include "kit/cloud/rpc/cloud_learning_receipt.h"
#include "kit/cloud/rpc/cloud_learning_text_policy.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// This installation's copy of the group's shared model, with the learning
// events it recorded that the model does not include yet. A plain value: no
// input or output, no clock, no lock. Every mutating operation either
// completes or leaves the replica exactly as it was. Errors are
// `CloudLearningError`s unless said otherwise.
class CloudLearningReplica {
 public:
  static constexpr std::size_t kMostObservations = 8192;
  static constexpr std::size_t kLargestEncoding = 4'194'304;
  static constexpr std::int64_t kLargestWeight = 200'000;
  static constexpr std::int64_t kLargestBatch = 128;

  // An empty replica; a generation or consent version of 0 is `invalid`.
  CloudLearningReplica(const encoding::Uuid& group, const encoding::Uuid& device, const encoding::Uuid& installation,
                       std::uint64_t generation, std::uint64_t consentVersion);

  const encoding::Uuid& group() const { return group_; }
  const encoding::Uuid& device() const { return device_; }
  const encoding::Uuid& installation() const { return installation_; }
  std::uint64_t generation() const { return generation_; }
  std::uint64_t consentVersion() const { return consentVersion_; }
  std::uint64_t nextSequence() const { return nextSequence_; }
  std::uint64_t receivedSequence() const { return receivedSequence_; }
  const std::optional<std::vector<CloudLearningProducerWatermark>>& producerWatermarks() const {
    return producerWatermarks_;
  }
  std::uint64_t modelVersion() const { return modelVersion_; }
  // Keyed by term key (layout, U+001F, reading, U+001F, text), in byte order.
  const std::map<std::string, CloudLearningTerm>& terms() const { return terms_; }
  const std::map<std::string, std::uint64_t>& cloudTermGenerations() const { return cloudTermGenerations_; }
  const std::map<std::string, std::uint64_t>& termGenerations() const { return termGenerations_; }
  const std::vector<CloudLearningEvent>& observations() const { return observations_; }

  // Applies the next page of the model, which must prove the whole term set
  // after it with its hash.
  void stage(const CloudLearningDelta& page, const CloudLearningTextPolicy& policy);

  // Records one event of this installation under the word's shared fence;
  // an event's own validation error passes on.
  CloudLearningEvent record(CloudLearningAction kind, std::string reading, std::string text, CloudLearningLayout layout,
                            std::uint64_t now, std::optional<std::int64_t> count,
                            const CloudLearningTextPolicy& policy);

  // The first pending events in recorded order, at most `limit` clamped to 0…128.
  std::vector<CloudLearningEvent> pendingUpload(std::int64_t limit) const;

  // Applies the receipt of an uploaded batch.
  void receive(const CloudLearningReceipt& receipt, const std::vector<CloudLearningEvent>& batch);

  // The word as the shared model shows it once the stored events are laid over it.
  std::optional<CloudLearningTerm> effectiveTerm(std::string_view reading, std::string_view text,
                                                 CloudLearningLayout layout) const;
  // The counts of stored confirmations of the word under its current fence;
  // the layout is not looked at.
  std::int64_t localPendingCount(std::string_view reading, std::string_view text, CloudLearningLayout layout) const;

  // The model hash: 64 lower-case hexadecimal digits.
  static std::string hash(std::uint64_t generation, const std::vector<CloudLearningTerm>& terms,
                          const std::vector<CloudLearningWatermark>& watermarks, std::string_view algorithmVersion,
                          const std::optional<std::vector<CloudLearningProducerWatermark>>& producers);

  // The stored form; `oversized` beyond 4 MiB.
  Bytes persistedData() const;
  // Reads the stored form back and checks every invariant; more than 4 MiB
  // is `oversized` before parsing and the JSON layer's error passes on.
  static CloudLearningReplica restore(ByteView bytes);

 private:
  CloudLearningReplica() = default;
  void requireInvariants() const;
  void dropObservationsThrough(std::uint64_t deviceSeq);
  // Past `bound` named generations, forgets those of removed words that no
  // local event needs.
  void forgetRemovedGenerations(std::size_t bound);

  encoding::Uuid group_;
  encoding::Uuid device_;
  encoding::Uuid installation_;
  std::uint64_t generation_ = 0;
  std::uint64_t consentVersion_ = 0;
  std::uint64_t nextSequence_ = 1;
  std::uint64_t receivedSequence_ = 0;
  std::optional<std::vector<CloudLearningProducerWatermark>> producerWatermarks_;
  std::uint64_t modelVersion_ = 0;
  std::map<std::string, CloudLearningTerm> terms_;
  std::map<std::string, std::uint64_t> cloudTermGenerations_;
  std::map<std::string, std::uint64_t> termGenerations_;
  std::vector<CloudLearningEvent> observations_;
};

}  // namespace quillix
