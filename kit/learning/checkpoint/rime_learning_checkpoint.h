#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/learning/model/learning_model.h"
#include "platform/bytes.h"
#include "platform/json/json.h"

namespace quillix {

// The learning model together with what the engine last showed of it: the
// engine's count of each word at the last observation (so growth is
// credited once) and the generation of each word at the last import.
// Operations that work on a copy are all or nothing.
class RimeLearningCheckpoint {
 public:
  // Learned-word id to a count or a generation.
  using Counts = std::map<std::string, std::uint64_t, std::less<>>;

  RimeLearningCheckpoint() = default;
  explicit RimeLearningCheckpoint(const LearningCapacityProfile& capacityProfile);

  const LearningModel& model() const { return model_; }
  const Counts& observedCounts() const { return observedCounts_; }
  const std::optional<Counts>& appliedGenerations() const { return appliedGenerations_; }
  const LearningCapacityProfile& capacityProfile() const { return model_.capacityProfile(); }

  // Credits the growth of every word since the last observation to `device`.
  void observeExport(ByteView engineExport, std::string_view device);
  void establishBaselineAfterImport(ByteView engineExport);
  void establishBaselineAfterImport(const Counts& observedCounts);
  // Live words whose current generation the engine has not received.
  std::vector<LearningEntry> pendingResets() const;
  Bytes engineImport() const;

  // The model's own operations, with the model's errors and no further check.
  void mergeRemoteArchive(ByteView archive);
  void setPinned(std::string_view reading, std::string_view text, bool pinned, std::string_view device);
  void resetFrequency(std::string_view reading, std::string_view text, std::uint64_t knownCloudGeneration);
  void forget(std::string_view reading, std::string_view text, std::uint64_t knownCloudGeneration,
              std::optional<std::string_view> device = std::nullopt);

  bool relearnForgotten(std::string_view reading, std::string_view text, std::string_view device,
                        std::uint64_t knownCloudGeneration, bool cloudDeleted);
  void upgradeCapacity(const LearningCapacityProfile& capacityProfile);

  Bytes outboundArchive() const;
  Bytes persistedData() const;
  static RimeLearningCheckpoint restore(ByteView data);

  // The invariants: stored-model check, key counts (oversized), keys and values.
  void validateState() const;
  // Every observed key a valid id with a value within the count cap, and
  // every applied key a valid id.
  bool hasValidKeys() const;

  json::Value toJson() const;
  // The JSON form's text streamed into a sink, byte for byte the written
  // tree; the caller has run the state check.
  template <typename Sink>
  void writeState(Sink& sink) const;
  // Reads the JSON form as the text streams by (and checks the state).
  static RimeLearningCheckpoint read(json::Reader& reader);

  friend bool operator==(const RimeLearningCheckpoint&, const RimeLearningCheckpoint&) = default;

 private:
  // Whether the engine has received the word's current generation.
  bool isApplied(const std::string& id, std::uint64_t generation) const;

  LearningModel model_;
  Counts observedCounts_;
  std::optional<Counts> appliedGenerations_;
};

}  // namespace quillix
