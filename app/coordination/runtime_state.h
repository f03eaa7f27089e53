#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/coordination/recency/recency_coordinator.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

// The committed learning state of a storage folder, "learning-runtime-v2.json":
// the import journal's stored form and the recency state, with the recency
// group, the last completed native checkpoint and the writer's personal epoch.
struct RuntimeState {
  static constexpr std::string_view fileName = "learning-runtime-v2.json";
  static constexpr std::size_t byteLimit = 12'582'912;
  static constexpr std::int64_t formatVersion = 2;

  Bytes journal;
  RecencyCoordinator::Persisted recency;
  std::optional<encoding::Uuid> group;
  std::optional<std::uint64_t> membershipEpoch;
  std::optional<encoding::Uuid> completedNativeNonce;
  std::optional<std::string> personalEpoch;

  // Compact JSON, keys sorted at every level, absent values left out;
  // oversized beyond the cap.
  Bytes encoded() const;
  // oversized beyond the cap before anything is decoded; incompatibleSchema
  // for a "version" other than 2; the JSON readers' errors otherwise.
  static RuntimeState decode(ByteView bytes);

  // The JSON object, and its reader (decode's checks but the cap).
  json::Value toJson() const;
  static RuntimeState fromJson(const json::Value& value);
};

}  // namespace quillix
