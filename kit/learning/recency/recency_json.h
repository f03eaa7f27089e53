#pragma once

#include "kit/learning/recency/recent_learning_entry.h"
#include "kit/learning/record_json.h"
#include "platform/json/json_reader.h"

namespace quillix {

// The JSON forms of a day bucket and a recency entry. Readers take them
// straight from the text and check JSON types only; callers validate the
// records.
json::Value toJson(const RecentLearningBucket& bucket);
json::Value toJson(const RecentLearningEntry& entry);
RecentLearningBucket readRecentLearningBucket(json::Reader& reader);
RecentLearningEntry readRecentLearningEntry(json::Reader& reader);

}  // namespace quillix
