#include <algorithm>
#include <limits>

#include "kit/learning/input_data_error.h"
#include "kit/learning/recency/recent_learning_model.h"
#include "kit/learning/text/canonical_text.h"
#include "platform/failure.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

constexpr std::uint64_t lastValue = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t maximumReplicaBytes = 128;

RecentLearningBucket& bucketOf(std::vector<RecentLearningBucket>& buckets, std::int64_t day) {
  auto found = std::find_if(buckets.begin(), buckets.end(), [day](const auto& bucket) { return bucket.day == day; });
  if (found != buckets.end()) return *found;
  return buckets.emplace_back(RecentLearningBucket{day, {}});
}

}  // namespace

void RecentLearningModel::recordLocalDeltas(const std::vector<RecentLearningDelta>& deltas,
                                            const RecentLearningPolicy& policy) {
  if (!learningEnabled_) return;
  if (deltas.size() > static_cast<std::size_t>(capacityProfile_->recentTermRows())) fail(InputDataError::oversized);
  RecentLearningModel candidate = *this;
  for (const auto& delta : deltas) candidate.applyDelta(delta, policy);
  candidate.normalizeAll(policy);
  adopt(std::move(candidate), policy);
}

void RecentLearningModel::recordLocalDelta(std::string_view reading, std::string_view text, std::string_view replica,
                                           std::uint64_t amount, std::optional<std::int64_t> trustedDay,
                                           const RecentLearningPolicy& policy) {
  recordLocalDeltas({{std::string(reading), std::string(text), std::string(replica), amount, trustedDay}}, policy);
}

void RecentLearningModel::applyDelta(const RecentLearningDelta& delta, const RecentLearningPolicy& policy) {
  if (delta.amount > LearningEntry::maximumCount || delta.replica.empty()) fail(InputDataError::invalidRecord);
  if (delta.amount == 0) return;
  LearningEntry fresh = LearningEntry::fresh(delta.reading, delta.text);
  std::string key = canonicalText(fresh.id());
  auto held = entries_.find(key);
  RecentLearningEntry entry =
      (held != entries_.end() ? held->second : RecentLearningEntry{std::move(fresh), {}}).normalized(policy);
  if (entry.word.deleted) return;
  // Counts saturate; a count already at the cap dates nothing either.
  auto& count = entry.word.counts[delta.replica];
  const std::uint64_t before = count;
  const std::uint64_t added = std::min(delta.amount, LearningEntry::maximumCount - before);
  count = before + added;
  if (before < LearningEntry::maximumCount && delta.trustedDay && policy.accepts(*delta.trustedDay)) {
    bucketOf(entry.buckets, *delta.trustedDay).counts[delta.replica] += added;
  }
  entry.validate();
  entries_.insert_or_assign(std::move(key), std::move(entry));
}

void RecentLearningModel::setPinned(std::string_view id, bool pinned, std::string_view replica,
                                    const RecentLearningPolicy& policy) {
  if (replica.empty() || replica.size() > maximumReplicaBytes || !text::isValidUtf8(replica)) {
    fail(InputDataError::invalidRecord);
  }
  const std::string key = canonicalText(id);
  auto held = entries_.find(key);
  if (held == entries_.end() || held->second.word.deleted) fail(InputDataError::invalidRecord);
  std::uint64_t largest = 0;
  for (const auto& [other, entry] : entries_) largest = std::max(largest, entry.word.pinVersion.sequence);
  if (largest == lastValue) fail(InputDataError::oversized);
  // A new stamp even when the state stays: the latest decision wins the merge.
  changeEntry(key, policy, [&](RecentLearningEntry& entry) {
    entry.word.pinned = pinned;
    entry.word.pinVersion = {largest + 1, std::string(replica)};
  });
}

void RecentLearningModel::remove(std::string_view id, const RecentLearningPolicy& policy) {
  const std::string key = canonicalText(id);
  if (!entries_.contains(key)) return;
  changeEntry(key, policy, [](RecentLearningEntry& entry) { entry.word.deleted = true; });
}

void RecentLearningModel::restore(std::string_view id, const RecentLearningPolicy& policy) {
  const std::string key = canonicalText(id);
  auto held = entries_.find(key);
  if (held == entries_.end() || !held->second.word.deleted) return;
  if (held->second.word.generation == lastValue) fail(InputDataError::invalidRecord);
  changeEntry(key, policy, [](RecentLearningEntry& entry) {
    ++entry.word.generation;
    entry.word.deleted = false;
    entry.word.counts.clear();
    entry.buckets.clear();
  });
}

void RecentLearningModel::resetFrequency(std::string_view id, const RecentLearningPolicy& policy) {
  const std::string key = canonicalText(id);
  auto held = entries_.find(key);
  if (held == entries_.end() || held->second.word.deleted || held->second.word.generation == lastValue) {
    fail(InputDataError::invalidRecord);
  }
  // A higher generation makes the empty counts win over other replicas' copies.
  changeEntry(key, policy, [](RecentLearningEntry& entry) {
    ++entry.word.generation;
    entry.word.counts.clear();
    entry.buckets.clear();
  });
}

}  // namespace quillix
