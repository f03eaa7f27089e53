#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/coordination/cloud/apple_cloud_producer_snapshot.h"
#include "app/sync/session/device_sync_session.h"
#include "kit/cloud/rpc/cloud_learning_algorithm.h"
#include "platform/defaults/defaults.h"
#include "platform/json/json.h"
#include "platform/paths/paths.h"
#include "testing/cloud_learning_component_fixtures.h"
#include "testing/fake_cloud_learning.h"
#include "testing/sync_session_fixture.h"

namespace quillix::testing {

// An application bundle with its Info.plist and the built character list,
// as the session finds its resources.
inline std::filesystem::path makeCloudBundle(const std::filesystem::path& at, const std::string& build) {
  const std::filesystem::path charset = at / "Contents" / "Resources" / "charset";
  std::filesystem::create_directories(charset);
  std::filesystem::copy_file(QUILLIX_RESOURCES_DIR "/charset/standard-8105.txt", charset / "standard-8105.txt",
                             std::filesystem::copy_options::overwrite_existing);
  std::ofstream(at / "Contents" / "Info.plist")
      << "<?xml version=\"1.0\"?><plist><dict><key>CFBundleVersion</key><string>" << build
      << "</string></dict></plist>";
  return at;
}

// The session's device in A's group, whose server also runs the cloud
// learning service (algorithm v2, generation 1), on the same loopback server.
class CloudSessionTest : public SyncSessionTest {
 public:
  static constexpr std::uint64_t kGeneration = 1;

  CloudSessionTest() {
    std::filesystem::create_directories(shared);
    cloud.setClock(kNow);
  }

  // Joined, the cloud service knows this device as running `installation`,
  // and, with `enabled`, cloud learning is on here and at the server.
  void joinCloud(bool enabled = true, const std::function<void(sync::SyncConfiguration&)>& adjust = {}) {
    joinGroup([&](sync::SyncConfiguration& c) {
      if (enabled) {
        c.cloudMigrationRequested = true;
        c.cloudInstallation = installation;
      }
      if (adjust) adjust(c);
    });
    cloud.seedGroup(id, {true, 1, kGeneration, 0, std::string(kSharedLexemeDecay)});
    cloud.seedDevice(id, self->device(), self->signingKey().publicKey().raw(), installation);
    cloud.seedDevice(id, a.identity.device(), a.identity.signingKey().publicKey().raw(), installationA);
    if (enabled) {
      cloud.seedConsent(id, installation, {1, true});
      appGroup.set("cloud-learning-enabled", true);
    }
    joined = stored();
  }
  // The service as joinCloud left it for this device: group on, algorithm
  // v2, this installation's consent on.
  void serveAccepted() {
    cloud.seedGroup(id, {true, 1, kGeneration, 0, std::string(kSharedLexemeDecay)});
    cloud.seedDevice(id, self->device(), self->signingKey().publicKey().raw(), installation);
    cloud.seedConsent(id, installation, {1, true});
  }
  // A new session over the joined configuration (changed by `adjust`),
  // without the cloud files of an earlier one, at kNow.
  sync::DeviceSyncSession& restart(const std::function<void(sync::SyncConfiguration&)>& adjust = {}) {
    sync::SyncConfiguration c = joined;
    if (adjust) adjust(c);
    writeConfiguration(c);
    for (const char* name : {"cloud-learning-components-v1.json", "cloud-migration-status-v1.json",
                             "cloud-personal-v1.json"}) {
      std::filesystem::remove(base / name);
    }
    appGroup.set("cloud-learning-enabled", c.learning && c.cloudMigrationRequested == true);
    at(kNow);
    cloudOperations();
    return openCloud();
  }
  std::uint64_t setupEpoch() { return replicaA.group(id).membership().statement().epoch; }
  sync::DeviceSyncSession& openCloud(std::optional<std::filesystem::path> withBundle = std::nullopt) {
    session = std::make_unique<sync::DeviceSyncSession>(sync::DeviceSyncSession::Services{
        &clock, appGroup, defaults::Defaults::standard(), live, withBundle ? withBundle : bundle});
    return *session;
  }
  void at(std::uint64_t time) {
    clock.setWallTime(static_cast<double>(time));
    relay.setClock(time);
    cloud.setClock(time);
  }
  std::uint64_t now() const { return clock.now(); }

  // A producer's words in the Shared directory, as learning coordination leaves them.
  void produce(const encoding::Uuid& producer, std::size_t words, std::uint64_t each = 1) {
    AppleCloudProducerSnapshot::publish(componentRecords(producer, words, each), producer, shared, false);
  }

  // The operations of the cloud requests since the last call, in order.
  std::vector<int> cloudOperations() {
    std::vector<int> out;
    const auto calls = cloud.calls();
    for (std::size_t i = seenCalls_; i < calls.size(); ++i) out.push_back(calls[i].operation);
    seenCalls_ = calls.size();
    return out;
  }
  static std::size_t count(const std::vector<int>& operations, int operation) {
    return static_cast<std::size_t>(std::count(operations.begin(), operations.end(), operation));
  }
  // Runs `act` once, while the session waits for the answer to the first
  // request of `operation` from now on. `act` must not ask the cloud service.
  void whileAnswering(int operation, std::function<void()> act) {
    cloud.tamper([operation, act = std::move(act), done = false](json::Value& envelope) mutable {
      if (done || envelope["operation"] != operation) return;
      done = true;
      act();
    });
  }

  std::optional<json::Value> statusFile() const {
    const auto file = base / "cloud-migration-status-v1.json";
    if (!std::filesystem::exists(file)) return std::nullopt;
    return json::parse(files::read(file, 1 << 20));
  }
  sync::SyncConfiguration stored() const {
    return sync::SyncConfiguration::fromJson(json::parse(files::read(base / sync::kConfigurationFileName, 1 << 22)));
  }

  FakeCloudLearning cloud{server};
  defaults::Defaults appGroup = defaults::Defaults::appGroup();
  std::filesystem::path shared = paths::sharedFolder();
  std::filesystem::path bundle = makeCloudBundle(home.root() / "bundle" / "Quillix.app", "2718");
  encoding::Uuid installation = uuidOf(0xC2);
  encoding::Uuid installationA = uuidOf(0xA2);
  encoding::Uuid producer = uuidOf(0xB1);
  sync::SyncConfiguration joined;

 private:
  std::size_t seenCalls_ = 0;
};

}  // namespace quillix::testing
