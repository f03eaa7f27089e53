#include "platform/http/network_lane.h"

#include "platform/failure.h"
#include "platform/json/json_error.h"
#include "platform/json/json_read.h"

namespace quillix::http {
namespace {

constexpr std::array<std::string_view, 5> rawValues = {"clipboardLive", "relay", "activityArchive",
                                                       "recentLearning", "cloudLearning"};

// The counters with their keys, so writing and reading walk one list.
constexpr std::array<std::pair<std::string_view, std::int64_t InputNetworkUsage::*>, 8> counters = {{
    {"tasks", &InputNetworkUsage::tasks},
    {"transactions", &InputNetworkUsage::transactions},
    {"requestHeaderBytes", &InputNetworkUsage::requestHeaderBytes},
    {"requestBodyBytes", &InputNetworkUsage::requestBodyBytes},
    {"responseHeaderBytes", &InputNetworkUsage::responseHeaderBytes},
    {"responseBodyBytes", &InputNetworkUsage::responseBodyBytes},
    {"reusedNetworkTransactions", &InputNetworkUsage::reusedNetworkTransactions},
    {"nonReusedNetworkTransactions", &InputNetworkUsage::nonReusedNetworkTransactions},
}};

}  // namespace

std::string_view rawValue(InputNetworkLane lane) { return rawValues.at(static_cast<std::size_t>(lane)); }

std::optional<InputNetworkLane> networkLaneFromRaw(std::string_view text) {
  for (InputNetworkLane lane : allNetworkLanes) {
    if (rawValue(lane) == text) return lane;
  }
  return std::nullopt;
}

json::Value InputNetworkUsage::toJson() const {
  json::Value value = {{"lane", std::string(rawValue(lane))}};
  for (const auto& [key, field] : counters) value[std::string(key)] = this->*field;
  return value;
}

InputNetworkUsage InputNetworkUsage::fromJson(const json::Value& value) {
  const auto lane = networkLaneFromRaw(json::read<std::string>(value, "lane"));
  if (!lane) fail(json::JsonError::invalidValue);
  InputNetworkUsage usage{*lane};
  for (const auto& [key, field] : counters) usage.*field = json::read<std::int64_t>(value, key);
  return usage;
}

}  // namespace quillix::http
