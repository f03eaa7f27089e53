#include "app/coordination/recency/score_snapshot_state.h"

#include <cmath>

namespace quillix {

namespace {

// A stored number as an exact unsigned 64-bit value; nothing when it is no
// number or has no such value.
std::optional<std::uint64_t> unsignedValue(const defaults::DefaultsValue& value) {
  if (const std::int64_t* integer = value.as<std::int64_t>()) {
    if (*integer >= 0) return static_cast<std::uint64_t>(*integer);
  }
  if (const double* number = value.as<double>()) {
    if (*number >= 0 && *number == std::floor(*number) && *number < 18'446'744'073'709'551'616.0) {
      return static_cast<std::uint64_t>(*number);
    }
  }
  return std::nullopt;
}

// The epoch under "cloud-learning-epoch" names the ranking's epoch: a number
// equal to it, or no number when the ranking has none.
bool namesEpoch(const defaults::Defaults& preferences, const std::optional<std::uint64_t>& epoch) {
  const std::optional<defaults::DefaultsValue> value = preferences.object("cloud-learning-epoch");
  const bool isNumber = value && (value->as<std::int64_t>() != nullptr || value->as<double>() != nullptr);
  if (!isNumber) return !epoch;
  const std::optional<std::uint64_t> stored = unsignedValue(*value);
  return stored && stored == epoch;
}

bool describesCloudContext(const ScoreSnapshotState& state) {
  if (!state.rankingPreferences) return false;
  const defaults::Defaults& preferences = *state.rankingPreferences;
  if (preferences.boolean("learning-sharing-enabled") != true) return false;
  if (preferences.boolean("cloud-learning-enabled") != true) return false;
  const std::optional<std::string> group = preferences.text("cloud-learning-group");
  const std::optional<std::string> expected =
      state.cloudScoreGroup ? std::optional<std::string>(state.cloudScoreGroup->text()) : std::nullopt;
  if (group != expected) return false;
  return namesEpoch(preferences, state.cloudScoreEpoch);
}

}  // namespace

RecencyCoordinator::Snapshot ScoreSnapshotState::scoreSnapshot() const {
  if (!cloudScoreActive) return storedScoreSnapshot;
  return describesCloudContext(*this) ? storedScoreSnapshot : RecencyCoordinator::Snapshot::empty();
}

}  // namespace quillix
