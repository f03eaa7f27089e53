#include "kit/cloud/replica/cloud_learning_replica.h"

#include <algorithm>
#include <limits>
#include <set>
#include <unordered_map>

#include "kit/cloud/rpc/cloud_learning_error.h"

namespace quillix {
namespace {

constexpr std::uint64_t kSequenceEnd = std::uint64_t(std::numeric_limits<std::int64_t>::max());
constexpr std::int64_t kWeightPerConfirmation = 1000;

bool movesTheFence(CloudLearningAction kind) {
  return kind == CloudLearningAction::reset || kind == CloudLearningAction::remove ||
         kind == CloudLearningAction::restore;
}

std::string sharedKey(std::string_view reading, std::string_view text) {
  return cloudLearningTermKey(CloudLearningLayout::shared, reading, text);
}

std::uint64_t valueOr0(const std::map<std::string, std::uint64_t>& map, const std::string& key) {
  const auto found = map.find(key);
  return found == map.end() ? 0 : found->second;
}

std::int64_t countOf(const CloudLearningEvent& event) { return event.count().value_or(1); }

// min(weight + added, cap) for any stored weight, without overflow.
std::int64_t cappedSum(std::int64_t weight, std::int64_t added, std::int64_t cap) {
  return weight > cap - added ? cap : weight + added;
}

}  // namespace

CloudLearningReplica::CloudLearningReplica(const encoding::Uuid& group, const encoding::Uuid& device,
                                           const encoding::Uuid& installation, std::uint64_t generation,
                                           std::uint64_t consentVersion)
    : group_(group),
      device_(device),
      installation_(installation),
      generation_(generation),
      consentVersion_(consentVersion) {
  if (generation == 0 || consentVersion == 0) fail(CloudLearningError::invalid);
}

CloudLearningEvent CloudLearningReplica::record(CloudLearningAction kind, std::string reading, std::string text,
                                                CloudLearningLayout layout, std::uint64_t now,
                                                std::optional<std::int64_t> count,
                                                const CloudLearningTextPolicy& policy) {
  if (observations_.size() >= kMostObservations || nextSequence_ >= kSequenceEnd) fail(CloudLearningError::oversized);
  if (!policy.allowsTerm(text)) fail(CloudLearningError::invalid);
  const std::string key = sharedKey(reading, text);
  const std::uint64_t termGeneration = valueOr0(termGenerations_, key);
  CloudLearningEvent event(encoding::Uuid::random(), nextSequence_, kind, std::move(reading), std::move(text), layout,
                           termGeneration, now, count);
  if (movesTheFence(kind)) {
    if (termGeneration >= kSequenceEnd) fail(CloudLearningError::invalid);
    termGenerations_[key] = termGeneration + 1;
  }
  observations_.push_back(event);
  ++nextSequence_;
  return event;
}

std::vector<CloudLearningEvent> CloudLearningReplica::pendingUpload(std::int64_t limit) const {
  const std::size_t wanted = std::size_t(std::clamp<std::int64_t>(limit, 0, kLargestBatch));
  std::vector<CloudLearningEvent> batch;
  for (const CloudLearningEvent& event : observations_) {
    if (batch.size() == wanted) break;
    if (event.deviceSeq() > receivedSequence_) batch.push_back(event);
  }
  return batch;
}

void CloudLearningReplica::receive(const CloudLearningReceipt& receipt, const std::vector<CloudLearningEvent>& batch) {
  if (receipt.receivedDeviceSeq >= nextSequence_) fail(CloudLearningError::localStateBehindServer);
  const std::size_t rejectedCount = receipt.rejectedEventIDs ? receipt.rejectedEventIDs->size() : 0;
  if (receipt.generation != generation_ || receipt.consentVersion != consentVersion_ || batch.empty() ||
      receipt.acceptedEventIDs.size() + rejectedCount != batch.size()) {
    fail(CloudLearningError::invalid);
  }
  std::set<encoding::Uuid> answered(receipt.acceptedEventIDs.begin(), receipt.acceptedEventIDs.end());
  std::set<encoding::Uuid> rejected;
  if (receipt.rejectedEventIDs) {
    for (const auto& rejection : *receipt.rejectedEventIDs) rejected.insert(rejection.eventID);
  }
  answered.insert(rejected.begin(), rejected.end());
  std::set<encoding::Uuid> sent;
  for (const CloudLearningEvent& event : batch) sent.insert(event.eventID());
  if (answered != sent) fail(CloudLearningError::invalid);
  const auto highest = std::max_element(batch.begin(), batch.end(),
                                        [](const auto& a, const auto& b) { return a.deviceSeq() < b.deviceSeq(); });
  if (highest->deviceSeq() > receipt.receivedDeviceSeq) fail(CloudLearningError::invalid);

  std::unordered_map<encoding::Uuid, const CloudLearningEvent*> stored;
  for (const CloudLearningEvent& event : observations_) stored.emplace(event.eventID(), &event);
  for (const CloudLearningEvent& event : batch) {
    const auto found = stored.find(event.eventID());
    const bool storedUnchanged = found != stored.end() && *found->second == event;
    if (!storedUnchanged && event.deviceSeq() > receivedSequence_) fail(CloudLearningError::invalid);
  }

  CloudLearningReplica next = *this;
  next.receivedSequence_ = std::max(next.receivedSequence_, receipt.receivedDeviceSeq);
  std::erase_if(next.observations_,
                [&](const CloudLearningEvent& event) { return rejected.contains(event.eventID()); });
  if (receipt.termGenerations) {
    for (const CloudLearningTombstone& named : *receipt.termGenerations) {
      std::uint64_t& fence = next.termGenerations_[named.id()];
      fence = std::max(fence, named.termGeneration);
    }
  }
  *this = std::move(next);
}

std::optional<CloudLearningTerm> CloudLearningReplica::effectiveTerm(std::string_view reading, std::string_view text,
                                                                     CloudLearningLayout layout) const {
  const std::string key = sharedKey(reading, text);
  auto base = terms_.find(key);
  if (base == terms_.end()) base = terms_.find(cloudLearningTermKey(layout, reading, text));
  const bool hasBase = base != terms_.end();
  std::uint64_t generation = hasBase ? base->second.termGeneration : valueOr0(cloudTermGenerations_, key);
  std::int64_t weight = hasBase ? base->second.weight : 0;
  bool pinned = hasBase && base->second.pinned;
  bool present = hasBase;

  std::vector<const CloudLearningEvent*> events;
  for (const CloudLearningEvent& event : observations_) {
    if (event.reading() == reading && event.text() == text) events.push_back(&event);
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const auto* a, const auto* b) { return a->deviceSeq() < b->deviceSeq(); });
  for (const CloudLearningEvent* event : events) {
    if (event->termGeneration() != generation) continue;
    // A word the model knew, or one removed before, is not brought back by a
    // confirmation or a pin alone.
    const bool staysAway = !present && (hasBase || generation != 0);
    switch (event->kind()) {
      case CloudLearningAction::confirm:
        if (staysAway) break;
        weight = cappedSum(weight, kWeightPerConfirmation * countOf(*event), kLargestWeight);
        present = true;
        break;
      case CloudLearningAction::pin:
        if (staysAway) break;
        pinned = true;
        present = true;
        break;
      case CloudLearningAction::reset:
      case CloudLearningAction::restore:
      case CloudLearningAction::remove:
        ++generation;
        weight = 0;
        pinned = false;
        present = event->kind() != CloudLearningAction::remove;
        break;
      case CloudLearningAction::unpin:
        pinned = false;
        break;
    }
  }
  if (!present || valueOr0(termGenerations_, key) > generation) return std::nullopt;
  return CloudLearningTerm{std::string(reading), std::string(text), layout, generation, weight, pinned};
}

std::int64_t CloudLearningReplica::localPendingCount(std::string_view reading, std::string_view text,
                                                     CloudLearningLayout) const {
  const std::uint64_t fence = valueOr0(termGenerations_, sharedKey(reading, text));
  std::int64_t total = 0;
  for (const CloudLearningEvent& event : observations_) {
    if (event.kind() == CloudLearningAction::confirm && event.reading() == reading && event.text() == text &&
        event.termGeneration() == fence) {
      total += countOf(event);
    }
  }
  return total;
}

void CloudLearningReplica::dropObservationsThrough(std::uint64_t deviceSeq) {
  std::erase_if(observations_, [&](const CloudLearningEvent& event) { return event.deviceSeq() <= deviceSeq; });
}

}  // namespace quillix
