#include <algorithm>
#include <set>

#include "kit/cloud/rpc/cloud_learning_algorithm.h"
#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/cloud/replica/cloud_learning_model_hash.h"
#include "kit/cloud/replica/cloud_learning_replica.h"
#include "kit/learning/capacity/learning_capacity_profile.h"

namespace quillix {
namespace {

// Whether two of `records` share a term key.
template <typename Record>
bool repeatsAKey(const std::vector<Record>& records) {
  std::set<std::string> keys;
  for (const Record& record : records) {
    if (!keys.insert(record.id()).second) return true;
  }
  return false;
}

bool upsertedAndRemoved(const CloudLearningDelta& page) {
  std::set<std::string> upserted;
  for (const CloudLearningTerm& term : page.upserts) upserted.insert(term.id());
  return std::any_of(page.tombstones.begin(), page.tombstones.end(),
                     [&](const CloudLearningTombstone& tombstone) { return upserted.contains(tombstone.id()); });
}

// Whether the page fits this replica's model at all; the checks that only
// look at the page and the replica's position.
void requireFittingPage(const CloudLearningDelta& page, std::uint64_t generation, std::uint64_t modelVersion) {
  const LearningCapacityProfile& limits = LearningCapacityProfiles::expanded10000();
  if (page.generation != generation) fail(CloudLearningError::staleModel);
  if (!isKnownCloudLearningAlgorithm(page.algorithmVersion)) fail(CloudLearningError::staleModel);
  if (page.fromVersion != modelVersion) fail(CloudLearningError::staleModel);
  if (page.toVersion < page.fromVersion) fail(CloudLearningError::staleModel);
  if (page.upserts.size() > std::size_t(limits.modelTermRows())) fail(CloudLearningError::staleModel);
  if (page.tombstones.size() > std::size_t(limits.modelTombstoneRows())) fail(CloudLearningError::staleModel);
  if (repeatsAKey(page.upserts) || repeatsAKey(page.tombstones) || upsertedAndRemoved(page)) {
    fail(CloudLearningError::staleModel);
  }
  if (page.algorithmVersion == kSharedLexemeDecay) {
    const auto notShared = [](const auto& record) { return record.layout != CloudLearningLayout::shared; };
    if (!page.producerWatermarks || std::any_of(page.upserts.begin(), page.upserts.end(), notShared) ||
        std::any_of(page.tombstones.begin(), page.tombstones.end(), notShared)) {
      fail(CloudLearningError::invalid);
    }
  }
}

// A page may name a term again only at the generation it named last or a later one.
void requireNoOlderGeneration(const std::map<std::string, std::uint64_t>& named, const std::string& key,
                              std::uint64_t termGeneration) {
  const auto found = named.find(key);
  if (found != named.end() && termGeneration < found->second) fail(CloudLearningError::invalid);
}

void raiseFence(std::map<std::string, std::uint64_t>& fences, const std::string& key, std::uint64_t termGeneration) {
  std::uint64_t& fence = fences[key];
  fence = std::max(fence, termGeneration);
}

}  // namespace

void CloudLearningReplica::forgetRemovedGenerations(std::size_t bound) {
  if (cloudTermGenerations_.size() <= bound) return;
  // A word this installation still has events for keeps its generation:
  // the events are laid over the model at it.
  std::set<std::string> observed;
  for (const CloudLearningEvent& event : observations_) {
    observed.insert(cloudLearningTermKey(CloudLearningLayout::shared, event.reading(), event.text()));
  }
  std::vector<std::pair<std::uint64_t, std::string>> removed;
  for (const auto& [key, termGeneration] : cloudTermGenerations_) {
    if (!terms_.contains(key) && !observed.contains(key)) removed.emplace_back(termGeneration, key);
  }
  // A removal holds back only local words of a lower generation: the lowest
  // hold back the fewest and go first. Local fences stay as they are.
  std::sort(removed.begin(), removed.end());
  for (const auto& [termGeneration, key] : removed) {
    if (cloudTermGenerations_.size() <= bound) return;
    cloudTermGenerations_.erase(key);
  }
}

void CloudLearningReplica::stage(const CloudLearningDelta& page, const CloudLearningTextPolicy& policy) {
  requireFittingPage(page, generation_, modelVersion_);

  // The checks below read this replica as it was before the page.
  CloudLearningReplica next = *this;
  for (const CloudLearningTerm& term : page.upserts) {
    if (term.weight < 0 || term.weight > kLargestWeight) fail(CloudLearningError::invalid);
    if (!policy.allowsTerm(term.text)) fail(CloudLearningError::invalid);
    const std::string key = term.id();
    requireNoOlderGeneration(cloudTermGenerations_, key, term.termGeneration);
    next.terms_.insert_or_assign(key, term);
    raiseFence(next.termGenerations_, key, term.termGeneration);
    next.cloudTermGenerations_[key] = term.termGeneration;
  }
  for (const CloudLearningTombstone& tombstone : page.tombstones) {
    const std::string key = tombstone.id();
    requireNoOlderGeneration(cloudTermGenerations_, key, tombstone.termGeneration);
    next.terms_.erase(key);
    raiseFence(next.termGenerations_, key, tombstone.termGeneration);
    next.cloudTermGenerations_[key] = tombstone.termGeneration;
  }

  // Tombstones keep adding keys to the named generations: past their bound
  // the removed ones make room. A replica beyond either bound could never be
  // read back.
  const LearningCapacityProfile& limits = LearningCapacityProfiles::expanded10000();
  next.forgetRemovedGenerations(std::size_t(limits.cloudFenceKeys()));
  if (next.terms_.size() > std::size_t(limits.modelTermRows()) ||
      next.cloudTermGenerations_.size() > std::size_t(limits.cloudFenceKeys())) {
    fail(CloudLearningError::oversized);
  }

  std::vector<const CloudLearningTerm*> terms;
  terms.reserve(next.terms_.size());
  for (const auto& [key, term] : next.terms_) terms.push_back(&term);
  if (cloudhash::modelHash(page.generation, std::move(terms), page.watermarks, page.algorithmVersion,
                           page.producerWatermarks) != page.modelSHA256) {
    fail(CloudLearningError::badHash);
  }

  const CloudLearningWatermark* own = nullptr;
  for (const CloudLearningWatermark& watermark : page.watermarks) {
    if (watermark.deviceID != device_ || watermark.installationID != installation_ ||
        watermark.consentVersion != consentVersion_) {
      continue;
    }
    if (own != nullptr) fail(CloudLearningError::invalid);
    own = &watermark;
  }
  if (own != nullptr) {
    if (own->deviceSeq >= nextSequence_) fail(CloudLearningError::localStateBehindServer);
    next.receivedSequence_ = std::max(next.receivedSequence_, own->deviceSeq);
    next.dropObservationsThrough(own->deviceSeq);
  }

  next.producerWatermarks_ = page.producerWatermarks;
  next.modelVersion_ = page.toVersion;
  *this = std::move(next);
}

}  // namespace quillix
