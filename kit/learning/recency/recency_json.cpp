#include "kit/learning/recency/recency_json.h"

#include "platform/json/json_read.h"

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

template <>
RecentLearningBucket fromJson<RecentLearningBucket>(const json::Value& value) {
  return {json::read<std::int64_t>(value, "day"),
          countsFromJson<decltype(RecentLearningBucket::counts)>(json::member(value, "counts"))};
}

template <>
RecentLearningEntry fromJson<RecentLearningEntry>(const json::Value& value) {
  RecentLearningEntry entry;
  entry.word = fromJson<LearningEntry>(json::member(value, "word"));
  const auto& buckets = json::asArray(json::member(value, "buckets"));
  entry.buckets.reserve(buckets.size());
  for (const auto& bucket : buckets) entry.buckets.push_back(fromJson<RecentLearningBucket>(bucket));
  return entry;
}

}  // namespace quillix
