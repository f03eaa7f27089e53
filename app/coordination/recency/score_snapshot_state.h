#pragma once

#include <cstdint>
#include <optional>

#include "app/coordination/recency/recency_coordinator.h"
#include "platform/defaults/defaults.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// What candidate ranking reads from the learning coordinator: the stored
// score snapshot, and when it is an adopted cloud ranking, the cloud learning
// context it was adopted for.
struct ScoreSnapshotState {
  // The app group's shared suite.
  std::optional<defaults::Defaults> rankingPreferences;
  bool cloudScoreActive = false;
  std::optional<encoding::Uuid> cloudScoreGroup;
  std::optional<std::uint64_t> cloudScoreEpoch;
  RecencyCoordinator::Snapshot storedScoreSnapshot;

  // The stored snapshot; a cloud ranking only while the shared suite still
  // names its context with sharing and cloud learning on, else the empty one.
  RecencyCoordinator::Snapshot scoreSnapshot() const;
};

}  // namespace quillix
