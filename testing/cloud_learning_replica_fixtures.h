#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/cloud/rpc/cloud_learning_algorithm.h"
#include "kit/cloud/replica/cloud_learning_replica.h"
#include "platform/json/json.h"
#include "testing/personal_lexicon_fixtures.h"

namespace quillix::testing {

// The scope of the replicas of the replica tests.
inline const encoding::Uuid kReplicaGroup = uuidOf(0xA1);
inline const encoding::Uuid kReplicaDevice = uuidOf(0xA2);
inline const encoding::Uuid kReplicaInstallation = uuidOf(0xA3);

inline CloudLearningReplica emptyReplica(std::uint64_t generation = 1, std::uint64_t consentVersion = 1) {
  return CloudLearningReplica(kReplicaGroup, kReplicaDevice, kReplicaInstallation, generation, consentVersion);
}

inline CloudLearningTerm sharedTerm(std::string reading, std::string text, std::uint64_t termGeneration = 1,
                                    std::int64_t weight = 5000, bool pinned = false) {
  return {std::move(reading), std::move(text), CloudLearningLayout::shared, termGeneration, weight, pinned};
}

inline CloudLearningTombstone sharedTombstone(std::string reading, std::string text, std::uint64_t termGeneration) {
  return {std::move(reading), std::move(text), CloudLearningLayout::shared, termGeneration};
}

// The stored form of `replica` with `change` made to it, as JSON.
inline json::Value storedFormOf(const CloudLearningReplica& replica,
                                const std::function<void(json::Value&)>& change = {}) {
  json::Value stored = json::parse(replica.persistedData());
  if (change) change(stored);
  return stored;
}

// `replica` read back from its stored form with `change` made to it: states
// no operation reaches, which a stored file may still hold.
inline CloudLearningReplica restoredWith(const CloudLearningReplica& replica,
                                         const std::function<void(json::Value&)>& change) {
  return CloudLearningReplica::restore(bytesOf(json::write(storedFormOf(replica, change))));
}

// This replica's own watermark at `deviceSeq`.
inline CloudLearningWatermark ownWatermark(const CloudLearningReplica& replica, std::uint64_t deviceSeq) {
  return {replica.device(), replica.installation(), replica.consentVersion(), deviceSeq};
}

// The next page for `replica` (from its model version to one above),
// carrying the hash of the term set it leads to; "shared-lexeme-decay-v2"
// with no producer watermarks unless said otherwise.
struct PageOf {
  std::vector<CloudLearningTerm> upserts{};
  std::vector<CloudLearningTombstone> tombstones{};
  std::vector<CloudLearningWatermark> watermarks{};
  std::string algorithm{kSharedLexemeDecay};
  std::optional<std::vector<CloudLearningProducerWatermark>> producers{std::vector<CloudLearningProducerWatermark>{}};
  std::uint64_t steps = 1;

  CloudLearningDelta after(const CloudLearningReplica& replica) const {
    std::map<std::string, CloudLearningTerm> terms = replica.terms();
    for (const CloudLearningTerm& term : upserts) terms.insert_or_assign(term.id(), term);
    for (const CloudLearningTombstone& tombstone : tombstones) terms.erase(tombstone.id());
    std::vector<CloudLearningTerm> list;
    for (const auto& [key, term] : terms) list.push_back(term);
    CloudLearningDelta page;
    page.generation = replica.generation();
    page.fromVersion = replica.modelVersion();
    page.toVersion = replica.modelVersion() + steps;
    page.algorithmVersion = algorithm;
    page.upserts = upserts;
    page.tombstones = tombstones;
    page.watermarks = watermarks;
    page.producerWatermarks = producers;
    page.modelSHA256 = CloudLearningReplica::hash(page.generation, list, watermarks, algorithm, producers);
    return page;
  }
};

}  // namespace quillix::testing
