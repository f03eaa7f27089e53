#include "testing/sync_device_host/device_host_commands.h"

#include <string_view>

#include "app/coordination/reset/personal_data_reset.h"
#include "kit/identity/identity_store_error.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/pairing/pairing_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/model/learning_model.h"
#include "kit/learning/publication/shared_learning_snapshot.h"
#include "kit/relay/relay_client_error.h"
#include "platform/encoding/uuid.h"
#include "platform/files/file_io.h"
#include "platform/paths/paths.h"
#include "platform/url/url.h"

namespace quillix::testing {
namespace {

template <typename Error>
json::Value named(std::string_view enumeration, const Failure<Error>& failure) {
  return {{"ok", false}, {"error", std::string(enumeration) + "." + std::to_string(static_cast<int>(failure.error()))}};
}

std::string text(const json::Value& command, const char* key) { return command.at(key).get<std::string>(); }

}  // namespace

// The session reads the clock only in its operations, never while it opens.
DeviceHostCommands::DeviceHostCommands(double now) : session_(sync::DeviceSyncSession::Services{&clock_}) {
  clock_.setWallTime(now);
}

json::Value DeviceHostCommands::run(const json::Value& command) {
  try {
    json::Value answer = perform(text(command, "command"), command);
    answer["ok"] = true;
    return answer;
  } catch (const RelayClientFailure& failure) {
    json::Value answer = named("RelayClientError", failure);
    answer["status"] = failure.status();
    return answer;
  } catch (const Failure<PairingError>& failure) {
    return named("PairingError", failure);
  } catch (const Failure<ReplicaStoreError>& failure) {
    return named("ReplicaStoreError", failure);
  } catch (const Failure<MembershipError>& failure) {
    return named("MembershipError", failure);
  } catch (const Failure<IdentityStoreError>& failure) {
    return named("IdentityStoreError", failure);
  } catch (const std::exception& failure) {
    return {{"ok", false}, {"error", std::string("other: ") + failure.what()}};
  }
}

json::Value DeviceHostCommands::perform(const std::string& name, const json::Value& command) {
  if (name == "create") {
    session_.create(text(command, "endpoint"));
  } else if (name == "invite") {
    session_.makeQuickInvitation();
  } else if (name == "close") {
    session_.closeQuickInvitation();
  } else if (name == "joinCode") {
    session_.joinQuick(text(command, "code"), text(command, "endpoint"));
  } else if (name == "joinLink") {
    session_.startJoining(Url::parse(text(command, "link")));
  } else if (name == "poll") {
    session_.pollPairing();
  } else if (name == "confirm") {
    session_.confirmPair(text(command, "code"));
  } else if (name == "sync") {
    const SyncPassResult result = session_.synchronize();
    return {{"submitted", result.submitted}, {"received", result.received}};
  } else if (name == "send") {
    session_.send(text(command, "text"));
  } else if (name == "learn") {
    learn(text(command, "reading"), text(command, "text"));
  } else if (name == "consent") {
    session_.consent(command.at("learning").get<bool>(), command.at("clipboard").get<bool>(), false);
  } else if (name == "remove") {
    session_.removeDevice(encoding::Uuid::parse(text(command, "device")));
  } else if (name == "disconnect") {
    session_.disconnect();
  } else if (name == "clock") {
    clock_.setWallTime(command.at("now").get<double>());
  } else if (name == "info") {
    return info();
  } else if (name == "quit") {
    quitting_ = true;
  } else {
    throw std::invalid_argument("unknown command " + name);
  }
  return json::Value::object();
}

json::Value DeviceHostCommands::info() {
  const sync::DeviceSyncInfo shown = session_.info();
  const sync::SyncConfiguration configuration = session_.configuration();
  json::Value answer = {{"configured", shown.configured},
                        {"count", shown.count},
                        {"learning", shown.learning},
                        {"clipboard", shown.clipboard},
                        {"automaticClipboard", shown.automaticClipboard},
                        {"joining", shown.joining},
                        {"quickJoining", shown.quickJoining},
                        {"ownerPending", shown.ownerPending},
                        {"personalEpochCurrent", configuration.personalEpoch == PersonalDataReset::generation()}};
  if (shown.code) answer["code"] = *shown.code;
  if (shown.ticket) answer["accessCode"] = shown.ticket->code;
  if (shown.quickInvitation) answer["link"] = shown.quickInvitation->text();
  if (configuration.group) {
    answer["group"] = configuration.group->text();
    const auto connection = session_.archiveConnection(false);
    answer["epoch"] = connection.publicConnection.membership.epoch;
    answer["device"] = connection.publicConnection.device.text();
  }
  json::Value devices = json::Value::array();
  for (const GroupDeviceStatus& row : shown.devices) {
    devices.push_back({{"device", row.device.text()}, {"kind", row.kind}, {"inactive", row.inactive},
                       {"isSelf", row.isSelf}});
  }
  answer["devices"] = std::move(devices);
  json::Value clips = json::Value::array();
  for (const ReceivedClipboard& clip : shown.clips) clips.push_back(clip.text);
  answer["clips"] = std::move(clips);
  json::Value words = json::Value::array();
  if (const auto held = SharedLearningSnapshot(paths::sharedFolder()).read()) {
    LearningModel model(LearningCapacityProfiles::expanded10000());
    model.merge(*held);
    for (const auto& [id, entry] : model.entries()) {
      if (!entry.deleted) words.push_back(entry.text);
    }
  }
  answer["words"] = std::move(words);
  return answer;
}

// The shared learning file as the input method leaves it after a commit.
void DeviceHostCommands::learn(const std::string& reading, const std::string& word) {
  const std::filesystem::path shared = paths::sharedFolder();
  std::filesystem::create_directories(shared);
  LearningModel model(LearningCapacityProfiles::expanded10000());
  if (const auto held = SharedLearningSnapshot(shared).read()) model.merge(*held);
  model.record(reading, word, "mac");
  files::writeAtomically(shared / SharedLearningSnapshot::fileName, model.exported());
}

}  // namespace quillix::testing
