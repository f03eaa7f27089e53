#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kit/learning/model/learning_entry.h"
#include "kit/learning/recency/recent_learning_policy.h"

namespace quillix {

// One day of recent use of a word: uses by replica.
struct RecentLearningBucket {
  std::int64_t day = 0;
  std::map<std::string, std::uint64_t> counts;

  friend bool operator==(const RecentLearningBucket&, const RecentLearningBucket&) = default;
};

// A learned word with the per-day breakdown of part of its cumulative counts.
struct RecentLearningEntry {
  static constexpr std::size_t maximumBuckets = 90;
  static constexpr std::int64_t latestDay = 3'000'000;

  LearningEntry word;
  std::vector<RecentLearningBucket> buckets;

  std::string id() const { return word.id(); }
  // Throws Failure<InputDataError>: oversized for too many buckets,
  // invalidRecord for any other broken rule (and the word's own errors).
  void validate() const;
  // Only the buckets the window accepts, by ascending day.
  RecentLearningEntry normalized(const RecentLearningPolicy& policy) const;
  void normalize(const RecentLearningPolicy& policy);
  // Whether normalizing would leave the buckets as they are.
  bool isNormalized(const RecentLearningPolicy& policy) const;
  // Reconciles the held copy (this) with an incoming copy of the same word.
  RecentLearningEntry merging(const RecentLearningEntry& other, const RecentLearningPolicy& policy) const;
  // The number of (day, replica) cells.
  std::size_t componentCount() const;

  friend bool operator==(const RecentLearningEntry&, const RecentLearningEntry&) = default;
};

}  // namespace quillix
