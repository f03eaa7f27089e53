#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "app/coordination/observation_file_version.h"
#include "kit/learning/model/learning_entry.h"
#include "platform/encoding/uuid.h"

namespace quillix {

class LocalLearningCoordinator;

// How far one native checkpoint got, as its caller is told.
enum class NativeCheckpointStage { preparing = 0, prepared = 1, applying = 2, committed = 3 };

// Points between two file steps of a checkpoint, each leaving on disk a
// state that the next checkpoint must recover from: the import file written
// without its plan, the plan written, the commit persisted before the
// clean-up, and the phase file removed before the folder.
enum class NativeCheckpointPoint { importWritten, planWritten, commitPersisted, phaseRemoved };

// What the preparation hands to the engine's import and to the finish.
struct PreparedNativeCheckpoint {
  static constexpr std::string_view importFileName = "incoming.tsv";
  static constexpr std::string_view actualFileName = "actual.tsv";

  encoding::Uuid nonce;
  std::filesystem::path directory;
  ObservationFileVersion runtimeVersion;
  ObservationFileVersion legacyVersion;
  // Begin, complete, discard and finish run on it.
  std::shared_ptr<LocalLearningCoordinator> owner;
  std::filesystem::path importFile;
  std::filesystem::path actualFile;
  // Words whose count the engine sets to their frequency before the import.
  std::vector<LearningEntry> resets;
  // Every live pinned word of the import target.
  std::vector<LearningEntry> pins;
  bool requiresImport = false;
  // The engine work finished in an earlier run.
  bool alreadyDone = false;
  // The runtime file already records this checkpoint as completed.
  bool alreadyCommitted = false;
  // Resumed from its plan after the engine may have taken the import.
  bool replay = false;
  // This preparation advanced the coordinator's recency in memory.
  bool hasPreparedRecency = false;
};

// Where the last native checkpoint of a coordinator spent its time, in
// seconds of uptime; zero for a step it did not reach.
struct NativeCheckpointMetrics {
  double exportSeconds = 0;       // the engine's export
  double preparationSeconds = 0;  // reading the export and preparing, or resuming
  double applySeconds = 0;        // the engine's resets, import, pins and export
  double finishSeconds = 0;       // the commit and the clean-up
  friend bool operator==(const NativeCheckpointMetrics&, const NativeCheckpointMetrics&) = default;
};

// A committed checkpoint, for adoption and publication.
struct CompletedNativeCheckpoint {
  std::shared_ptr<LocalLearningCoordinator> owner;
  ObservationFileVersion runtimeVersion;
  ObservationFileVersion legacyVersion;
  std::vector<LearningEntry> entries;
  // A fresh checkpoint that applied the relearn intents handed to it.
  bool relearnIntentsProcessed = false;
};

}  // namespace quillix
