#include "kit/relay/device_group_status.h"

#include "platform/json/json_members.h"
#include "platform/json/json_read.h"
#include "platform/json/json_record_list.h"

namespace quillix {

bool GroupDeviceStatus::mobile() const { return kind == "ios" || kind == "android"; }

std::string GroupDeviceStatus::displayName() const {
  if (kind == "ios") return "iPhone / iPad";
  if (kind == "android") return "Android 手机";
  if (kind == "macos") return "Mac";
  if (kind == "windows") return "Windows 电脑";
  return "待更新的设备";
}

json::Value GroupDeviceStatus::toJson() const {
  return {{"device", device.text()}, {"kind", kind},         {"idleDays", idleDays},
          {"lastSeen", lastSeen},    {"inactive", inactive}, {"isSelf", isSelf}};
}

GroupDeviceStatus GroupDeviceStatus::fromJson(const json::Value& value) {
  json::asObject(value);
  return GroupDeviceStatus{json::read<encoding::Uuid>(value, "device"), json::read<std::string>(value, "kind"),
                           json::read<std::int64_t>(value, "idleDays"),  json::read<std::uint64_t>(value, "lastSeen"),
                           json::read<bool>(value, "inactive"),          json::read<bool>(value, "isSelf")};
}

json::Value DeviceGroupStatus::toJson() const {
  json::Value rows = json::Value::array();
  for (const GroupDeviceStatus& row : devices) rows.push_back(row.toJson());
  json::Value value = {{"departed", departed}, {"devices", std::move(rows)}};
  if (reason) value["reason"] = *reason;
  return value;
}

namespace {

// The answer with its rows read by `rows` from the member "devices".
template <typename Rows>
DeviceGroupStatus readStatus(const json::Value& value, Rows rows) {
  json::asObject(value);
  DeviceGroupStatus status;
  status.departed = json::read<bool>(value, "departed");
  const json::Value* reason = json::findMember(value, "reason");
  if (reason != nullptr && !reason->is_null()) status.reason = json::read<std::string>(*reason);
  status.devices = rows(json::member(value, "devices"));
  return status;
}

}  // namespace

DeviceGroupStatus DeviceGroupStatus::fromJson(const json::Value& value) {
  return readStatus(value, json::RecordList<GroupDeviceStatus>::read);
}

DeviceGroupStatus DeviceGroupStatus::decode(ByteView reply) {
  json::RecordList<GroupDeviceStatus> rows;
  const json::Value status = json::parseMembers(
      reply, {"departed", "reason"},
      {"devices", GroupDeviceStatus::readMembers, [&](const json::Value& row) { return rows.add(row); }});
  return readStatus(status, [&](const json::Value& devices) { return std::move(rows).take(devices); });
}

}  // namespace quillix
