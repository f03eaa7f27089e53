#include "app/sync/sync_configuration.h"

#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/encoding/base64.h"
#include "platform/failure.h"
#include "platform/json/json_members.h"
#include "platform/json/json_read.h"
#include "platform/url/url_error.h"

namespace quillix::sync {
namespace {

// Every optional field with its key, in declaration order; one list for
// both directions.
template <typename Configuration, typename Visit>
void eachOptional(Configuration& c, Visit&& visit) {
  visit("endpoint", c.endpoint);
  visit("group", c.group);
  visit("automaticClipboard", c.automaticClipboard);
  visit("automaticClipboardGeneration", c.automaticClipboardGeneration);
  visit("newGroupSharingDefaultsPending", c.newGroupSharingDefaultsPending);
  visit("groupUnconfirmed", c.groupUnconfirmed);
  visit("joining", c.joining);
  visit("request", c.request);
  visit("challenge", c.challenge);
  visit("ownerRequest", c.ownerRequest);
  visit("ticket", c.ticket);
  visit("quickQR", c.quickQR);
  visit("ticketEpoch", c.ticketEpoch);
  visit("pendingQuickCode", c.pendingQuickCode);
  visit("pendingQuickURL", c.pendingQuickURL);
  visit("quickJoining", c.quickJoining);
  visit("quickDeadline", c.quickDeadline);
  visit("profileRegistered", c.profileRegistered);
  visit("lastActivity", c.lastActivity);
  visit("idleDays", c.idleDays);
  visit("personalEpoch", c.personalEpoch);
  visit("wipePending", c.wipePending);
  visit("departed", c.departed);
  visit("lastLearningDigest", c.lastLearningDigest);
  visit("lastLearningGroup", c.lastLearningGroup);
  visit("lastLearningEpoch", c.lastLearningEpoch);
  visit("lastLearningPublishAt", c.lastLearningPublishAt);
  visit("lastFullLearningRepairAt", c.lastFullLearningRepairAt);
  visit("lastRecencyDigest", c.lastRecencyDigest);
  visit("lastRecencyGroup", c.lastRecencyGroup);
  visit("lastRecencyEpoch", c.lastRecencyEpoch);
  visit("lastRecencyPublishAt", c.lastRecencyPublishAt);
  visit("conditionalRecencyEndpoint", c.conditionalRecencyEndpoint);
  visit("recencyCacheGroup", c.recencyCacheGroup);
  visit("recencyCacheEpoch", c.recencyCacheEpoch);
  visit("recencyOwnEvent", c.recencyOwnEvent);
  visit("recencyPeerEvents", c.recencyPeerEvents);
  visit("cloudMigrationRequested", c.cloudMigrationRequested);
  visit("cloudInstallation", c.cloudInstallation);
  visit("cloudRevocationPending", c.cloudRevocationPending);
  visit("lastCloudModelVerifiedAt", c.lastCloudModelVerifiedAt);
  visit("cloudVerifiedGroup", c.cloudVerifiedGroup);
  visit("cloudVerifiedEpoch", c.cloudVerifiedEpoch);
  visit("cloudVerifiedInstallation", c.cloudVerifiedInstallation);
  visit("lastRecencyCompatibilitySuccessAt", c.lastRecencyCompatibilitySuccessAt);
  visit("recencyCompatibilityGroup", c.recencyCompatibilityGroup);
  visit("recencyCompatibilityEpoch", c.recencyCompatibilityEpoch);
}

using PeerEvents = std::map<std::string, std::string>;

template <typename T>
concept JsonRecord = requires(const T& record, const json::Value& value) {
  { record.toJson() } -> std::same_as<json::Value>;
  { T::fromJson(value) } -> std::same_as<T>;
};

template <typename T>
json::Value encoded(const T& value) {
  if constexpr (std::is_same_v<T, Url>) {
    return value.text();
  } else if constexpr (std::is_same_v<T, encoding::Uuid>) {
    return value.text();
  } else if constexpr (std::is_same_v<T, Bytes>) {
    return encoding::base64(value);
  } else if constexpr (JsonRecord<T>) {
    return value.toJson();
  } else {
    return json::Value(value);
  }
}

template <typename T>
T decoded(const json::Value& value) {
  if constexpr (std::is_same_v<T, Url>) {
    Url url = Url::parse(json::read<std::string>(value));
    if (url.scheme().empty()) fail(UrlError::malformed);  // only absolute URLs are kept
    return url;
  } else if constexpr (std::is_same_v<T, PeerEvents>) {
    PeerEvents events;
    for (const auto& [peer, event] : json::asObject(value).items()) events.emplace(peer, json::read<std::string>(event));
    return events;
  } else if constexpr (JsonRecord<T>) {
    return T::fromJson(value);
  } else {
    return json::read<T>(value);
  }
}

// What the configuration's reader reads of a field: of a record, the
// members its own reader names.
template <typename T>
json::Kept kept(const char* key) {
  if constexpr (requires { T::readMembers; }) {
    return {key, json::Kept::object, T::readMembers};
  } else {
    return key;
  }
}

}  // namespace

json::Value SyncConfiguration::toJson() const {
  json::Value object{{"learning", learning}, {"clipboard", clipboard}};
  eachOptional(*this, [&](const char* key, const auto& field) {
    if (field) object[key] = encoded(*field);
  });
  return object;
}

SyncConfiguration SyncConfiguration::fromJson(const json::Value& value) {
  const json::Value& object = json::asObject(value);
  SyncConfiguration configuration;
  configuration.learning = json::read<bool>(object, "learning");
  configuration.clipboard = json::read<bool>(object, "clipboard");
  eachOptional(configuration, [&](const char* key, auto& field) {
    const json::Value* member = json::findMember(object, key);
    if (member == nullptr || member->is_null()) return;
    field = decoded<typename std::remove_reference_t<decltype(field)>::value_type>(*member);
  });
  return configuration;
}

SyncConfiguration SyncConfiguration::decode(ByteView stored) {
  static const std::vector<json::Kept> keys = [] {
    std::vector<json::Kept> all{"learning", "clipboard"};
    SyncConfiguration none;
    eachOptional(none, [&](const char* key, const auto& field) {
      all.push_back(kept<typename std::remove_cvref_t<decltype(field)>::value_type>(key));
    });
    return all;
  }();
  return fromJson(json::parseMembers(stored, keys));
}

void SyncConfiguration::clearJoining() {
  joining.reset();
  request.reset();
  challenge.reset();
  quickJoining.reset();
  pendingQuickCode.reset();
  pendingQuickURL.reset();
}

}  // namespace quillix::sync
