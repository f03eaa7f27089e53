#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/coordination/recency/recency_coordinator.h"
#include "kit/learning/learning_model.h"
#include "platform/defaults/defaults.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// The cloud ranking of learned words, by learned-word id.
struct CloudLearningRankProjection {
  std::map<std::string, std::int64_t, std::less<>> weights;
  std::map<std::string, std::uint64_t, std::less<>> generations;
  std::set<std::string, std::less<>> deleted;

  // The generation recorded for the word (reading lower-cased, text
  // composed); 0 when none is.
  std::uint64_t generation(std::string_view reading, std::string_view text) const;
};

// The adopted cloud ranking of a device group ("cloud-learning-ranking-v1.json").
struct AppleCloudLearningRankState {
  std::int64_t version = 0;
  encoding::Uuid group;
  std::uint64_t membershipEpoch = 0;
  std::string personalEpoch;
  std::uint64_t modelVersion = 0;
  std::uint64_t expiresAt = 0;
  CloudLearningRankProjection projection;
};

// Where learning coordination finds the cloud ranking. Neither member fails.
class CloudRankStates {
 public:
  virtual ~CloudRankStates() = default;
  // The rank state of that group and epoch in the Shared directory while the
  // shared suite allows sharing and cloud learning; nothing otherwise.
  virtual std::optional<AppleCloudLearningRankState> read(const std::filesystem::path& directory,
                                                          const std::optional<encoding::Uuid>& group,
                                                          const std::optional<std::uint64_t>& epoch,
                                                          const std::optional<defaults::Defaults>& preferences) const = 0;
  // The ranking's scores for these words; the empty snapshot when scoring fails.
  virtual RecencyCoordinator::Snapshot snapshot(const AppleCloudLearningRankState& state,
                                                const encoding::Uuid& producer,
                                                const LearningModel::Entries& entries, double uptime) const = 0;
};

// The stand-in until cloud learning comes: there is never a rank state, as
// when cloud learning is off.
class NoCloudRankStates final : public CloudRankStates {
 public:
  std::optional<AppleCloudLearningRankState> read(const std::filesystem::path&, const std::optional<encoding::Uuid>&,
                                                  const std::optional<std::uint64_t>&,
                                                  const std::optional<defaults::Defaults>&) const override {
    return std::nullopt;
  }
  RecencyCoordinator::Snapshot snapshot(const AppleCloudLearningRankState&, const encoding::Uuid&,
                                        const LearningModel::Entries&, double) const override {
    return RecencyCoordinator::Snapshot::empty();
  }
};

}  // namespace quillix
