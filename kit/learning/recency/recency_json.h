#pragma once

#include "kit/learning/archive/archive_writing.h"
#include "kit/learning/archive/record_json.h"
#include "kit/learning/recency/recent_learning_entry.h"
#include "platform/json/json_reader.h"

namespace quillix {

// The JSON forms of a day bucket and a recency entry. Readers take them
// straight from the text and check JSON types only; callers validate the
// records.
json::Value toJson(const RecentLearningBucket& bucket);
json::Value toJson(const RecentLearningEntry& entry);
RecentLearningBucket readRecentLearningBucket(json::Reader& reader);
RecentLearningEntry readRecentLearningEntry(json::Reader& reader);

// The same texts streamed, byte for byte what writing the trees gives.
template <typename Sink>
void writeEntry(Sink& sink, const RecentLearningEntry& entry) {
  sink.append("{\"buckets\":[");
  bool first = true;
  for (const auto& bucket : entry.buckets) {
    if (!first) sink.push(',');
    first = false;
    sink.append("{\"counts\":");
    writeCounts(sink, bucket.counts);
    sink.append(",\"day\":");
    json::writeInteger(sink, bucket.day);
    sink.push('}');
  }
  sink.append("],\"word\":");
  writeEntry(sink, entry.word);
  sink.push('}');
}

}  // namespace quillix
