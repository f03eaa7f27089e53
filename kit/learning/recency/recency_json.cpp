#include "kit/learning/recency/recency_json.h"

#include "kit/learning/archive/record_reading.h"
#include "platform/json/json_stream_read.h"

namespace quillix {

json::Value toJson(const RecentLearningBucket& bucket) {
  json::Value object = json::Value::object();
  object["day"] = bucket.day;
  object["counts"] = countsToJson(bucket.counts);
  return object;
}

json::Value toJson(const RecentLearningEntry& entry) {
  json::Value buckets = json::Value::array();
  for (const auto& bucket : entry.buckets) buckets.push_back(toJson(bucket));
  json::Value object = json::Value::object();
  object["word"] = toJson(entry.word);
  object["buckets"] = std::move(buckets);
  return object;
}

RecentLearningBucket readRecentLearningBucket(json::Reader& reader) {
  RecentLearningBucket bucket;
  json::Field fields[] = {
      {"day", [&] { bucket.day = json::next<std::int64_t>(reader); }, {}},
      {"counts", [&] { bucket.counts = readCounts<decltype(bucket.counts)>(reader); }, {}},
  };
  json::readFields(reader, fields);
  for (const auto& field : fields) field.member.require();
  return bucket;
}

RecentLearningEntry readRecentLearningEntry(json::Reader& reader) {
  RecentLearningEntry entry;
  json::Field fields[] = {
      {"word", [&] { entry.word = readLearningEntry(reader); }, {}},
      {"buckets",
       [&] { json::readArray(reader, [&] { entry.buckets.push_back(readRecentLearningBucket(reader)); }); },
       {}},
  };
  json::readFields(reader, fields);
  for (const auto& field : fields) field.member.require();
  return entry;
}

}  // namespace quillix
