#include "kit/learning/recency/recent_learning_entry.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "kit/learning/input_data_error.h"
#include "kit/learning/text/canonical_text.h"
#include "platform/failure.h"

namespace quillix {
namespace {

bool byDay(const RecentLearningBucket& a, const RecentLearningBucket& b) { return a.day < b.day; }

// Per day and replica, the larger count of the two sides.
std::vector<RecentLearningBucket> unionOfMaxima(const std::vector<RecentLearningBucket>& held,
                                                const std::vector<RecentLearningBucket>& incoming) {
  std::map<std::int64_t, std::map<std::string, std::uint64_t>> days;
  for (const auto& bucket : held) days[bucket.day] = bucket.counts;
  for (const auto& bucket : incoming) {
    auto& counts = days[bucket.day];
    for (const auto& [replica, count] : bucket.counts) {
      auto& kept = counts[replica];
      kept = std::max(kept, count);
    }
  }
  std::vector<RecentLearningBucket> merged;
  merged.reserve(days.size());
  for (auto& [day, counts] : days) merged.push_back({day, std::move(counts)});
  return merged;
}

}  // namespace

void RecentLearningEntry::validate() const {
  word.validate();
  if (buckets.empty()) return;
  if (buckets.size() > maximumBuckets) fail(InputDataError::oversized);
  // Small flat tables: an entry holds at most 90 days and 64 replicas, and
  // this runs for every word of every merge and export.
  std::vector<std::int64_t> days;
  days.reserve(buckets.size());
  std::vector<std::pair<std::string_view, std::uint64_t>> dated;
  for (const auto& bucket : buckets) {
    if (bucket.day < 0 || bucket.day > latestDay || bucket.counts.empty() ||
        bucket.counts.size() > LearningEntry::maximumDevices) {
      fail(InputDataError::invalidRecord);
    }
    days.push_back(bucket.day);
    for (const auto& [replica, count] : bucket.counts) {
      auto cumulative = word.counts.find(replica);
      if (cumulative == word.counts.end() || count < 1 || count > LearningEntry::maximumCount) {
        fail(InputDataError::invalidRecord);
      }
      auto held = std::find_if(dated.begin(), dated.end(), [&](const auto& sum) { return sum.first == replica; });
      if (held == dated.end()) held = dated.insert(dated.end(), {replica, 0});
      // The buckets break down part of the cumulative count, never more.
      auto& sum = held->second;
      if (sum > cumulative->second || count > cumulative->second - sum) fail(InputDataError::invalidRecord);
      sum += count;
    }
  }
  std::sort(days.begin(), days.end());
  if (std::adjacent_find(days.begin(), days.end()) != days.end()) fail(InputDataError::invalidRecord);
}

RecentLearningEntry RecentLearningEntry::normalized(const RecentLearningPolicy& policy) const {
  validate();
  RecentLearningEntry result{word, {}};
  for (const auto& bucket : buckets) {
    if (policy.accepts(bucket.day)) result.buckets.push_back(bucket);
  }
  std::sort(result.buckets.begin(), result.buckets.end(), byDay);
  return result;
}

void RecentLearningEntry::normalize(const RecentLearningPolicy& policy) {
  validate();
  std::erase_if(buckets, [&](const RecentLearningBucket& bucket) { return !policy.accepts(bucket.day); });
  std::sort(buckets.begin(), buckets.end(), byDay);
}

bool RecentLearningEntry::isNormalized(const RecentLearningPolicy& policy) const {
  return std::is_sorted(buckets.begin(), buckets.end(), byDay) &&
         std::all_of(buckets.begin(), buckets.end(), [&](const auto& bucket) { return policy.accepts(bucket.day); });
}

RecentLearningEntry RecentLearningEntry::merging(const RecentLearningEntry& other,
                                                 const RecentLearningPolicy& policy) const {
  RecentLearningEntry held = normalized(policy);
  RecentLearningEntry incoming = other.normalized(policy);
  if (!canonicallyEqual(held.id(), incoming.id())) fail(InputDataError::invalidRecord);
  // One pin version never stands for two pin states.
  if (held.word.pinVersion == incoming.word.pinVersion && held.word.pinned != incoming.word.pinned) {
    fail(InputDataError::invalidRecord);
  }
  RecentLearningEntry merged{held.word.merging(incoming.word), {}};
  if (held.word.generation == incoming.word.generation) {
    merged.buckets = unionOfMaxima(held.buckets, incoming.buckets);
  } else {
    merged.buckets = std::move(held.word.generation > incoming.word.generation ? held : incoming).buckets;
  }
  merged.validate();
  return merged;
}

std::size_t RecentLearningEntry::componentCount() const {
  std::size_t cells = 0;
  for (const auto& bucket : buckets) cells += bucket.counts.size();
  return cells;
}

}  // namespace quillix
