#include "kit/cloud/components/cloud_learning_rank_projection.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "kit/cloud/components/cloud_learning_component_records.h"
#include "kit/learning/archive/record_json.h"
#include "platform/json/json_read.h"
#include "platform/text/unicode.h"

namespace quillix {
namespace {

constexpr std::string_view kSharedPrefix = "shared\x1F";
constexpr std::int64_t kWeightPerCount = 1000;
constexpr std::uint64_t kMostCountsPerBoost = 1000;
constexpr std::int64_t kLargestWeight = 200'000;
constexpr double kLargestScore = 0.999;

// min(weight + added, cap) for any weight a stored file may hold, without overflow.
std::int64_t cappedSum(std::int64_t weight, std::int64_t added, std::int64_t cap) {
  return weight > cap - added ? cap : weight + added;
}

double scoreOf(std::int64_t weight) {
  static const double top = std::log(200001.0);
  return std::min(std::log(1.0 + double(std::max<std::int64_t>(weight, 0))) / top, kLargestScore);
}

std::uint64_t countUnder(const LearningEntry& entry, const std::string& producer) {
  const auto found = entry.counts.find(producer);
  return found == entry.counts.end() ? 0 : found->second;
}

}  // namespace

CloudLearningRankProjection::CloudLearningRankProjection(const CloudLearningComponentMigration& migration) {
  const CloudLearningReplica& model = migration.model();
  for (const auto& [key, generation] : model.cloudTermGenerations()) {
    if (key.starts_with(kSharedPrefix)) generations_[key.substr(kSharedPrefix.size())] = generation;
  }
  // In key order: where several layouts hold one word, the last in byte order wins.
  for (const auto& [key, term] : model.terms()) {
    const std::string id = LearningEntry::idOf(term.reading, term.text);
    weights_[id] = term.weight;
    generations_[id] = term.termGeneration;
  }
  for (const auto& [id, generation] : generations_) {
    if (!weights_.contains(id)) deleted_.insert(id);
  }
  for (const auto& [key, producer] : migration.producers()) {
    represented_[key] = {producer.represented.begin(), producer.represented.end()};
  }
}

std::map<std::string, double> CloudLearningRankProjection::scores(
    const std::map<encoding::Uuid, std::vector<LearningEntry>>& current) const {
  std::unordered_map<std::string, LearningEntry> local;
  for (const auto& [producerID, entries] : current) {
    const std::string producer = producerID.text();
    local.reserve(local.size() + entries.size());
    for (const LearningEntry& entry : entries) {
      LearningEntry own;
      own.reading = entry.reading;
      own.text = entry.text;
      own.generation = entry.generation;
      own.deleted = entry.deleted;
      own.counts.emplace(producer, countUnder(entry, producer));
      own.pinned = entry.pinned;
      own.pinVersion = entry.pinVersion;
      std::string key = own.id();
      const auto held = local.find(key);
      if (held != local.end()) {
        held->second = held->second.merging(own);
      } else {
        own.validate();
        local.emplace(std::move(key), std::move(own));
      }
    }
  }

  // The shared weights, and every key the local entries wrote.
  std::unordered_map<std::string, std::int64_t> weights = weights_;
  weights.reserve(weights_.size() + local.size());
  for (const auto& [key, entry] : local) {
    const auto shared = generations_.find(key);
    if (shared != generations_.end() && entry.generation < shared->second) continue;
    if (entry.deleted) {
      weights[key] = 0;
      continue;
    }
    const bool sameGeneration =
        shared != generations_.end() ? entry.generation == shared->second : entry.generation == 0;
    if (sameGeneration) {
      // A word the model deleted scores 0, and is kept in the result.
      if (deleted_.contains(key)) {
        weights[key] = 0;
        continue;
      }
    } else {
      weights[key] = 0;
    }
    for (const auto& [producer, count] : entry.counts) {
      std::uint64_t representedCount = 0;
      if (const auto copies = represented_.find(producer); copies != represented_.end()) {
        const auto copy = copies->second.find(key);
        if (copy != copies->second.end() && copy->second.generation == entry.generation) {
          representedCount = countUnder(copy->second, producer);
        }
      }
      if (count <= representedCount) continue;
      const auto units = std::int64_t(std::min(count - representedCount, kMostCountsPerBoost));
      std::int64_t& weight = weights[key];  // 0 when the word had none
      weight = cappedSum(weight, units * kWeightPerCount, kLargestWeight);
    }
  }

  std::vector<std::pair<std::string, double>> sorted;
  sorted.reserve(weights.size());
  for (const auto& [key, weight] : weights) sorted.emplace_back(key, scoreOf(weight));
  std::sort(sorted.begin(), sorted.end());
  return std::map<std::string, double>(sorted.begin(), sorted.end());
}

std::uint64_t CloudLearningRankProjection::generation(std::string_view reading, std::string_view text) const {
  const auto found = generations_.find(LearningEntry::idOf(text::lowercased(reading), text::nfc(text)));
  return found == generations_.end() ? 0 : found->second;
}

json::Value CloudLearningRankProjection::toJson() const {
  json::Value weights = json::Value::object();
  for (const auto& [id, weight] : weights_) weights[id] = weight;
  json::Value deleted = json::Value::array();
  for (const std::string& id : std::set<std::string>(deleted_.begin(), deleted_.end())) deleted.push_back(id);
  json::Value represented = json::Value::object();
  for (const auto& [producer, entries] : represented_) {
    json::Value byId = json::Value::object();
    for (const auto& [id, entry] : entries) byId[id] = quillix::toJson(entry);
    represented[producer] = std::move(byId);
  }
  return {{"weights", std::move(weights)},
          {"generations", countsToJson(generations_)},
          {"deleted", std::move(deleted)},
          {"represented", std::move(represented)}};
}

CloudLearningRankProjection CloudLearningRankProjection::fromJson(const json::Value& value) {
  CloudLearningRankProjection projection;
  for (const auto& [id, weight] : json::asObject(json::member(value, "weights")).items()) {
    projection.weights_.emplace(id, json::read<std::int64_t>(weight));
  }
  for (const auto& [id, generation] : json::asObject(json::member(value, "generations")).items()) {
    projection.generations_.emplace(id, json::read<std::uint64_t>(generation));
  }
  for (const json::Value& id : json::asArray(json::member(value, "deleted"))) {
    projection.deleted_.insert(json::read<std::string>(id));
  }
  for (const auto& [producer, entries] : json::asObject(json::member(value, "represented")).items()) {
    auto& byId = projection.represented_[producer];
    for (const auto& [id, entry] : json::asObject(entries).items()) byId.emplace(id, componentRecordFromJson(entry));
  }
  return projection;
}

std::optional<std::map<std::string, double>> CloudLearningComponentMigration::scores(
    const std::map<encoding::Uuid, std::vector<LearningEntry>>& current) const {
  if (!ready_) return std::nullopt;
  try {
    return CloudLearningRankProjection(*this).scores(current);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quillix
