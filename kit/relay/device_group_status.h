#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/encoding/uuid.h"
#include "platform/json/json.h"
#include "platform/json/json_members.h"

namespace quillix {

// One row of the relay's device table.
struct GroupDeviceStatus {
  encoding::Uuid device;
  std::string kind;
  std::int64_t idleDays = 0;
  std::uint64_t lastSeen = 0;
  bool inactive = false;
  bool isSelf = false;

  // A phone or tablet: "ios" or "android".
  bool mobile() const;
  // The text shown for the kind.
  std::string displayName() const;

  friend bool operator==(const GroupDeviceStatus&, const GroupDeviceStatus&) = default;

  json::Value toJson() const;
  // All six keys are required; others are ignored.
  static GroupDeviceStatus fromJson(const json::Value& value);
  // The members fromJson reads: a reader of a larger text builds only these.
  static const json::Kept readMembers[6];
};

inline constexpr json::Kept GroupDeviceStatus::readMembers[6] = {
    {"device"}, {"kind"}, {"idleDays"}, {"lastSeen"}, {"inactive"}, {"isSelf"}};

// The answer to a device-status request.
struct DeviceGroupStatus {
  bool departed = false;
  std::optional<std::string> reason;  // absent or null in JSON: none
  std::vector<GroupDeviceStatus> devices;

  friend bool operator==(const DeviceGroupStatus&, const DeviceGroupStatus&) = default;

  // "reason" only when present.
  json::Value toJson() const;
  static DeviceGroupStatus fromJson(const json::Value& value);
  // The relay's answer, holding only the members read and one row's tree at a time.
  static DeviceGroupStatus decode(ByteView reply);
};

}  // namespace quillix
