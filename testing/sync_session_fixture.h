#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/coordination/reset/personal_data_reset.h"
#include "app/sync/session/device_sync_session.h"
#include "app/sync/sync_configuration_file.h"
#include "kit/identity/keychain_identity_store.h"
#include "kit/identity/pairing/group_setup.h"
#include "kit/relay/relay_client.h"
#include "kit/relay/signed_relay_request.h"
#include "platform/defaults/defaults.h"
#include "platform/files/file_io.h"
#include "platform/json/json.h"
#include "platform/paths/paths.h"
#include "testing/fake_relay.h"
#include "testing/loopback_https_server.h"
#include "testing/manual_clock.h"
#include "testing/replica_fixtures.h"
#include "testing/temporary_home.h"

namespace quillix::testing {

// The live clipboard as the session sees it, recording every call.
class RecordingLiveClipboard final : public sync::LiveClipboardPort {
 public:
  std::optional<Snapshot> snapshot(const std::optional<std::string>&, std::uint64_t) override {
    note("snapshot");
    return std::nullopt;
  }
  void acknowledgeCompatibility(const encoding::Uuid&, const std::string&) override { note("acknowledgeCompatibility"); }
  void provision(const std::string&, const Url&, const DeviceIdentity&, const GroupSetup&, std::uint64_t) override {
    note("provision");
  }
  void refreshPendingRevocations(const DeviceIdentity&, std::uint64_t) override { note("refreshPendingRevocations"); }
  void fence() override { note("fence"); }
  void revokeAndClear(const std::optional<DeviceIdentity>& identity, std::uint64_t) override {
    note(identity ? "revokeAndClear" : "revokeAndClear without identity");
  }
  void sendPendingRevocations() override { note("sendPendingRevocations"); }
  void clearOrigin() override { note("clearOrigin"); }

  std::vector<std::string> calls() const {
    std::lock_guard guard(lock_);
    return calls_;
  }

 private:
  void note(const std::string& call) {
    std::lock_guard guard(lock_);
    calls_.push_back(call);
  }
  mutable std::mutex lock_;
  std::vector<std::string> calls_;
};

// A live clipboard that serves a snapshot the test sets, drops acknowledged
// compatibility items by their own id as the live store does, and records
// the scopes it was asked for.
class ServingLiveClipboard final : public sync::LiveClipboardPort {
 public:
  std::optional<Snapshot> snapshot(const std::optional<std::string>& scope, std::uint64_t) override {
    std::lock_guard guard(lock_);
    asked_.push_back(scope.value_or(""));
    if (failing) throw std::runtime_error("live store unreadable");
    return served;
  }
  void acknowledgeCompatibility(const encoding::Uuid& id, const std::string& scope) override {
    std::lock_guard guard(lock_);
    acknowledged_.push_back(id);
    ackScopes_.push_back(scope);
    if (!served) return;
    std::erase_if(served->compat, [&](const ReceivedClipboard& item) { return item.id == id; });
  }
  void provision(const std::string& scope, const Url&, const DeviceIdentity&, const GroupSetup&,
                 std::uint64_t) override {
    std::lock_guard guard(lock_);
    provisioned_.push_back(scope);
    if (failing) throw std::runtime_error("live service unreachable");
  }
  void refreshPendingRevocations(const DeviceIdentity&, std::uint64_t) override {}
  void fence() override {}
  void revokeAndClear(const std::optional<DeviceIdentity>&, std::uint64_t) override {}
  void sendPendingRevocations() override {}
  void clearOrigin() override {}

  std::vector<encoding::Uuid> acknowledged() const {
    std::lock_guard guard(lock_);
    return acknowledged_;
  }
  std::vector<std::string> provisioned() const {
    std::lock_guard guard(lock_);
    return provisioned_;
  }

  std::optional<Snapshot> served;
  bool failing = false;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> asked_, ackScopes_, provisioned_;
  std::vector<encoding::Uuid> acknowledged_;
};

// Device A founds a group on the fake relay and adds this machine's device,
// whose identity and replica lie where the session keeps them; the session
// then opens over that configuration.
class SyncSessionTest : public ::testing::Test {
 public:
  static constexpr std::uint64_t kNow = 1'800'000'000;

  SyncSessionTest() {
    clock.setWallTime(static_cast<double>(kNow));
    relay.setClock(kNow);
    PersonalDataReset::setEngineClearing([] {});
  }
  ~SyncSessionTest() override { PersonalDataReset::setEngineClearing(nullptr); }

  // The vault of the session's device identity, as the session opens it.
  std::shared_ptr<DeviceIdentityVault> sessionVault() const {
    return std::make_shared<DeviceIdentityVault>(std::make_shared<KeychainIdentityStore>("primary", false),
                                                 base / "Identity");
  }

  // The session's device joins A's group with every permission.
  void joinGroup(const std::function<void(sync::SyncConfiguration&)>& adjust = {}) {
    auto vault = sessionVault();
    self.emplace(vault->create());
    SecureReplicaStore store(base / "Database", vault);
    const GroupSetup founded = GroupSetup::create(a.identity);
    id = founded.membership().anchor().group;
    replicaA.initializeGroup(founded);
    client.registerGroup(founded.membership());
    const auto change = replicaA.prepareMemberChange(
        id, {GroupMember(a.identity, DevicePermissions::all), GroupMember(*self, DevicePermissions::all)}, kNow);
    client.publishMemberChange(change);
    replicaA.applyRotation(*change.localPackage, kNow);
    store.initializeGroup(change.packages.at(0).openRotation(*self, founded.membership(), kNow));
    sync::SyncConfiguration configuration;
    configuration.group = id;
    configuration.endpoint = Url::parse(server.baseUrl());
    configuration.learning = configuration.clipboard = true;
    configuration.profileRegistered = true;
    configuration.personalEpoch = PersonalDataReset::generation();
    if (adjust) adjust(configuration);
    writeConfiguration(configuration);
    server.clearLog();
  }
  void writeConfiguration(const sync::SyncConfiguration& configuration) const {
    std::filesystem::create_directories(base);
    files::writeAtomically(base / sync::kConfigurationFileName, bytesOf(json::write(configuration.toJson())));
  }
  sync::DeviceSyncSession& open(std::optional<defaults::Defaults> appGroup = std::nullopt) {
    session = std::make_unique<sync::DeviceSyncSession>(sync::DeviceSyncSession::Services{
        &clock, appGroup ? *appGroup : defaults::Defaults::appGroup(), defaults::Defaults::standard(), live});
    return *session;
  }
  // Both devices' relay rows of the desktop kind, so this one may manage the group.
  void desktopsOnly() {
    for (const auto& device : {a.identity.device(), self->device()}) {
      auto row = relayRow(device);
      row.kind = "macos";
      relay.setDevice(id, row);
    }
  }
  // A's member change published and followed at A.
  MemberChangeBundle changeAtA(const std::vector<GroupMember>& members) {
    const auto change = replicaA.prepareMemberChange(id, members, kNow);
    client.publishMemberChange(change);
    if (change.localPackage) replicaA.applyRotation(*change.localPackage, kNow);
    return change;
  }
  FakeRelay::Device relayRow(const encoding::Uuid& device) const {
    for (const auto& row : relay.group(id).devices) {
      if (row.id == device) return row;
    }
    ADD_FAILURE() << "no relay row";
    return {};
  }
  // The operations of the signed requests since the log was cleared.
  std::vector<RelayOperation> operations() const {
    std::vector<RelayOperation> out;
    for (const auto& request : server.log()) {
      if (request.path.ends_with("/rpc")) {
        out.push_back(SignedRelayRequest::fromJson(json::parse(request.body)).operation);
      }
    }
    return out;
  }
  std::size_t requestsTo(const std::string& tail) const {
    std::size_t count = 0;
    for (const auto& request : server.log()) count += request.path.ends_with(tail) ? 1 : 0;
    return count;
  }
  bool keychainItemExists() const { return KeychainIdentityStore("primary", false).read().has_value(); }

  TemporaryHome home;
  TestCertificateAuthority authority{home.root() / "ca"};
  LoopbackHttpsServer server{authority, authority.loopbackServer()};
  FakeRelay relay{server};
  RelayClient client{Url::parse(server.baseUrl()), false};
  ManualClock clock;
  ReplicaDevice a{home.root(), "device-a"};
  SecureReplicaStore replicaA = a.open();
  std::filesystem::path base = paths::storageFolder() / "SyncClient";
  std::shared_ptr<RecordingLiveClipboard> live = std::make_shared<RecordingLiveClipboard>();
  std::optional<DeviceIdentity> self;
  encoding::Uuid id;
  std::unique_ptr<sync::DeviceSyncSession> session;
};

}  // namespace quillix::testing
