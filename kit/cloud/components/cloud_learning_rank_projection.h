#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kit/cloud/components/cloud_learning_component_migration.h"
#include "kit/learning/model/learning_entry.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

// Ranking scores from the verified shared model for this device's words,
// and a word's shared generation. Built once from a migration state and
// never changed; keyed by entry id (reading, U+001F, text), hashed: scores
// look up every local word in each map.
class CloudLearningRankProjection {
 public:
  explicit CloudLearningRankProjection(const CloudLearningComponentMigration& migration);

  using Represented = std::unordered_map<std::string, std::unordered_map<std::string, LearningEntry>>;

  const std::unordered_map<std::string, std::int64_t>& weights() const { return weights_; }
  const std::unordered_map<std::string, std::uint64_t>& generations() const { return generations_; }
  const std::unordered_set<std::string>& deleted() const { return deleted_; }
  const Represented& represented() const { return represented_; }

  // A score from 0 to 0.999 for every shared weight and every word the
  // local entries touch, their counts not yet in the model added. An
  // invalid entry, or two of one word that do not merge, throws its
  // `InputDataError`.
  std::map<std::string, double> scores(const std::map<encoding::Uuid, std::vector<LearningEntry>>& current) const;

  // The shared generation of a word (reading lower-cased, text composed); 0 when none.
  std::uint64_t generation(std::string_view reading, std::string_view text) const;

  // Four keys: "weights", "generations", "deleted", "represented"; read with
  // their types checked and nothing else (the JSON layer's errors).
  json::Value toJson() const;
  static CloudLearningRankProjection fromJson(const json::Value& value);

 private:
  CloudLearningRankProjection() = default;

  std::unordered_map<std::string, std::int64_t> weights_;
  std::unordered_map<std::string, std::uint64_t> generations_;
  std::unordered_set<std::string> deleted_;
  Represented represented_;
};

}  // namespace quillix
