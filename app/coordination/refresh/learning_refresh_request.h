#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/encoding/uuid.h"

namespace quillix {

// One watched learning file.
struct LearningRefreshSource {
  // Part of the fingerprint. "shared-v2" is the shared recency file and
  // "legacy-local" the legacy state file; both have rules of their own.
  std::string name;
  std::filesystem::path url;
  // The largest size read, in bytes.
  std::int64_t maximum = 0;
  // The coordinator's runtime state file, decoded for its pending import.
  bool runtime = false;

  friend bool operator==(const LearningRefreshSource&, const LearningRefreshSource&) = default;
};

// What an engine asks the refresh reader, with its checkpoint gate's
// counters at the moment of asking.
struct LearningRefreshRequest {
  encoding::Uuid owner;
  std::uint64_t generation = 0;
  std::uint64_t validationGeneration = 0;
  // The engine's learning context; the first line of both fingerprints.
  std::string context;
  std::vector<LearningRefreshSource> sources;

  friend bool operator==(const LearningRefreshRequest&, const LearningRefreshRequest&) = default;
};

}  // namespace quillix
