#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/coordination/observation_file_version.h"
#include "app/coordination/recency/recency_coordinator.h"
#include "kit/learning/capacity/learning_capacity_reference.h"
#include "kit/learning/checkpoint/learning_import_journal.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// What a native checkpoint needs to be finished or replayed after a crash:
// the journal holding its pending import, the recency state to commit with
// it and the state file versions it was built on. "native-plan-v2.json" in
// the checkpoint folder, compact JSON with sorted keys.
struct NativePlan {
  static constexpr std::string_view fileName = "native-plan-v2.json";
  static constexpr std::size_t byteLimit = 12'582'912;
  static constexpr std::int64_t formatVersion = 1;

  std::int64_t version = formatVersion;
  LearningCapacityReference profile;
  encoding::Uuid nonce;
  std::string personalEpoch;
  ObservationFileVersion runtimeVersion;
  ObservationFileVersion legacyVersion;
  Bytes journal;
  RecencyCoordinator::Persisted recency;
  std::optional<encoding::Uuid> group;
  std::optional<std::uint64_t> membershipEpoch;
  bool originalPending = false;
  bool requiresImport = false;

  // No size check: the caller compares the result with the cap.
  Bytes encoded() const;
  // The JSON readers' errors for a missing or mistyped key.
  static NativePlan decode(ByteView bytes);
};

// A plan as read from its folder, its journal restored, and the version of
// the plan file that was read (never matching when the file changed while
// it was read).
struct LoadedNativePlan {
  std::filesystem::path directory;
  ObservationFileVersion version;
  NativePlan plan;
  LearningImportJournal journal;
};

}  // namespace quillix
