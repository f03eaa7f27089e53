#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/cloud/rpc/cloud_learning_layout.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"
#include "platform/json/json_members.h"

namespace quillix {

// The records of the group's shared model as they travel. Their JSON forms
// also enter the replica's model hash, so keys and value forms are fixed.
// Readers fail with the JSON layer's own error; unknown keys are ignored.

// The key of a word in the shared model: the layout's text, U+001F, the
// reading, U+001F and the text.
std::string cloudLearningTermKey(CloudLearningLayout layout, std::string_view reading, std::string_view text);

// One term of the shared model.
struct CloudLearningTerm {
  std::string reading;
  std::string text;
  CloudLearningLayout layout = CloudLearningLayout::pinyin26;
  std::uint64_t termGeneration = 0;
  std::int64_t weight = 0;
  bool pinned = false;

  // Layout text, U+001F, reading, U+001F, text: the same across changes of
  // generation, weight and pin.
  std::string id() const;
  static CloudLearningTerm fromJson(const json::Value& value);
  static const json::Kept readMembers[6];
  friend bool operator==(const CloudLearningTerm&, const CloudLearningTerm&) = default;
};
json::Value toJson(const CloudLearningTerm& term);

// A term removed from the model; in a receipt, a term with the service's generation of it.
struct CloudLearningTombstone {
  std::string reading;
  std::string text;
  CloudLearningLayout layout = CloudLearningLayout::pinyin26;
  std::uint64_t termGeneration = 0;

  std::string id() const;
  static CloudLearningTombstone fromJson(const json::Value& value);
  static const json::Kept readMembers[4];
};
json::Value toJson(const CloudLearningTombstone& tombstone);

// How far the model includes the events of one installation.
struct CloudLearningWatermark {
  encoding::Uuid deviceID;
  encoding::Uuid installationID;
  std::uint64_t consentVersion = 0;
  std::uint64_t deviceSeq = 0;

  static CloudLearningWatermark fromJson(const json::Value& value);
  static const json::Kept readMembers[4];
  friend bool operator==(const CloudLearningWatermark&, const CloudLearningWatermark&) = default;
};
json::Value toJson(const CloudLearningWatermark& watermark);

// Which published component of one producer the model includes.
struct CloudLearningProducerWatermark {
  encoding::Uuid producerID;
  std::uint64_t producerRevision = 0;
  std::string componentDigest;

  static CloudLearningProducerWatermark fromJson(const json::Value& value);
  static const json::Kept readMembers[3];
  friend bool operator==(const CloudLearningProducerWatermark&, const CloudLearningProducerWatermark&) = default;
};
json::Value toJson(const CloudLearningProducerWatermark& watermark);

// One page of changes to the shared model, from one version to another.
struct CloudLearningDelta {
  std::uint64_t generation = 0;
  std::uint64_t fromVersion = 0;
  std::uint64_t toVersion = 0;
  std::string algorithmVersion;
  std::vector<CloudLearningTerm> upserts;
  std::vector<CloudLearningTombstone> tombstones;
  std::vector<CloudLearningWatermark> watermarks;
  // Absent is written without the key; present and empty as [].
  std::optional<std::vector<CloudLearningProducerWatermark>> producerWatermarks;
  std::string modelSHA256;
  bool hasMore = false;

  static CloudLearningDelta fromJson(const json::Value& value);
  static const json::Kept readMembers[10];
};
json::Value toJson(const CloudLearningDelta& delta);

inline constexpr json::Kept CloudLearningTerm::readMembers[6] = {{"reading"},         {"text"},   {"layout"},
                                                                 {"term_generation"}, {"weight"}, {"pinned"}};
inline constexpr json::Kept CloudLearningTombstone::readMembers[4] = {
    {"reading"}, {"text"}, {"layout"}, {"term_generation"}};
inline constexpr json::Kept CloudLearningWatermark::readMembers[4] = {
    {"device_id"}, {"installation_id"}, {"consent_version"}, {"device_seq"}};
inline constexpr json::Kept CloudLearningProducerWatermark::readMembers[3] = {
    {"producer_id"}, {"producer_revision"}, {"component_digest"}};
inline constexpr json::Kept CloudLearningDelta::readMembers[10] = {
    {"generation"},
    {"from_version"},
    {"to_version"},
    {"algorithm_version"},
    {"producer_watermarks", json::Kept::list, CloudLearningProducerWatermark::readMembers},
    {"upserts", json::Kept::list, CloudLearningTerm::readMembers},
    {"tombstones", json::Kept::list, CloudLearningTombstone::readMembers},
    {"watermarks", json::Kept::list, CloudLearningWatermark::readMembers},
    {"model_sha256"},
    {"has_more"}};

}  // namespace quillix
