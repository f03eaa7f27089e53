#pragma once

#include "kit/learning/recency/recent_learning_entry.h"
#include "kit/learning/record_json.h"

namespace quillix {

// The JSON forms of a day bucket and a recency entry. Readers check JSON
// types only; callers validate the records.
json::Value toJson(const RecentLearningBucket& bucket);
json::Value toJson(const RecentLearningEntry& entry);
template <> RecentLearningBucket fromJson<RecentLearningBucket>(const json::Value& value);
template <> RecentLearningEntry fromJson<RecentLearningEntry>(const json::Value& value);

}  // namespace quillix
