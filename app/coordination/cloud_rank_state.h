#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/coordination/recency/recency_coordinator.h"
#include "kit/cloud/components/cloud_learning_component_migration.h"
#include "kit/cloud/components/cloud_learning_rank_projection.h"
#include "kit/learning/model/learning_model.h"
#include "platform/clock/clock.h"
#include "platform/defaults/defaults.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

// The adopted cloud ranking of a device group in the shared directory
// ("cloud-learning-ranking-v1.json"): usable only for its group, membership
// epoch and personal epoch, and only until it expires.
struct AppleCloudLearningRankState {
  static constexpr std::string_view fileName = "cloud-learning-ranking-v1.json";
  static constexpr std::size_t byteLimit = 4 * 1024 * 1024;
  static constexpr std::uint64_t lifetime = 604'800;
  static constexpr std::size_t mostRepresented = 8;

  std::int64_t version = 2;
  encoding::Uuid group;
  std::uint64_t membershipEpoch = 0;
  std::string personalEpoch;
  std::uint64_t modelVersion = 0;
  std::uint64_t expiresAt = 0;
  CloudLearningRankProjection projection;

  // The seven members read with their types checked, nothing else.
  static AppleCloudLearningRankState fromJson(const json::Value& value);
  json::Value toJson() const;

  // Writes the state of a ready migration atomically at 0600; a migration
  // not ready writes nothing. `invalidRecord` when the directory's personal
  // epoch changed while the state was built (`beforeEpochCheck` runs in
  // between), `oversized` past the byte limit; the old file stays on failure.
  static void publish(const CloudLearningComponentMigration& migration, std::uint64_t membershipEpoch,
                      const std::filesystem::path& directory, std::uint64_t now,
                      const std::function<void()>& beforeEpochCheck = {});
  // The stored state while the shared suite allows sharing and cloud
  // learning and the file fits the expected group, epoch, personal epoch,
  // clock and limits; nothing otherwise. Never throws.
  static std::optional<AppleCloudLearningRankState> read(const std::filesystem::path& directory,
                                                         const std::optional<encoding::Uuid>& group,
                                                         const std::optional<std::uint64_t>& epoch,
                                                         const std::optional<defaults::Defaults>& preferences,
                                                         const Clock& clock = Clock::system());
  // The projection's scores of the producer's words, lapsing in uptime when
  // the state expires; the empty snapshot when scoring fails.
  RecencyCoordinator::Snapshot snapshot(const encoding::Uuid& producer, const LearningModel::Entries& entries,
                                        double uptime, const Clock& clock = Clock::system()) const;
};

// Where learning coordination finds the cloud ranking. Neither member fails.
class CloudRankStates {
 public:
  virtual ~CloudRankStates() = default;
  virtual std::optional<AppleCloudLearningRankState> read(const std::filesystem::path& directory,
                                                          const std::optional<encoding::Uuid>& group,
                                                          const std::optional<std::uint64_t>& epoch,
                                                          const std::optional<defaults::Defaults>& preferences) const = 0;
  virtual RecencyCoordinator::Snapshot snapshot(const AppleCloudLearningRankState& state,
                                                const encoding::Uuid& producer,
                                                const LearningModel::Entries& entries, double uptime) const = 0;
};

// The rank state file of the shared directory, by the given clock.
class FileCloudRankStates final : public CloudRankStates {
 public:
  explicit FileCloudRankStates(const Clock& clock = Clock::system()) : clock_(clock) {}
  std::optional<AppleCloudLearningRankState> read(const std::filesystem::path& directory,
                                                  const std::optional<encoding::Uuid>& group,
                                                  const std::optional<std::uint64_t>& epoch,
                                                  const std::optional<defaults::Defaults>& preferences) const override {
    return AppleCloudLearningRankState::read(directory, group, epoch, preferences, clock_);
  }
  RecencyCoordinator::Snapshot snapshot(const AppleCloudLearningRankState& state, const encoding::Uuid& producer,
                                        const LearningModel::Entries& entries, double uptime) const override {
    return state.snapshot(producer, entries, uptime, clock_);
  }

 private:
  const Clock& clock_;
};

}  // namespace quillix
