#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/json/json.h"

namespace quillix::http {

// The five process-wide network lanes, in their fixed order.
enum class InputNetworkLane { clipboardLive, relay, activityArchive, recentLearning, cloudLearning };

inline constexpr std::array<InputNetworkLane, 5> allNetworkLanes = {
    InputNetworkLane::clipboardLive, InputNetworkLane::relay, InputNetworkLane::activityArchive,
    InputNetworkLane::recentLearning, InputNetworkLane::cloudLearning};

std::string_view rawValue(InputNetworkLane lane);
// Nothing for any text but the five raw values.
std::optional<InputNetworkLane> networkLaneFromRaw(std::string_view text);

// The traffic counters of one lane.
struct InputNetworkUsage {
  InputNetworkLane lane;
  std::int64_t tasks = 0;
  std::int64_t transactions = 0;
  std::int64_t requestHeaderBytes = 0;
  std::int64_t requestBodyBytes = 0;
  std::int64_t responseHeaderBytes = 0;
  std::int64_t responseBodyBytes = 0;
  std::int64_t reusedNetworkTransactions = 0;
  std::int64_t nonReusedNetworkTransactions = 0;

  friend bool operator==(const InputNetworkUsage&, const InputNetworkUsage&) = default;

  json::Value toJson() const;
  // All nine keys are required and the lane must be a raw value (`JsonError`);
  // other keys are ignored.
  static InputNetworkUsage fromJson(const json::Value& value);
};

}  // namespace quillix::http
