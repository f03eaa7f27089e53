#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/desktopclipboard/live/apple_clipboard_live_storage.h"
#include "kit/identity/device_identity.h"
#include "kit/identity/keychain_identity_store.h"
#include "kit/identity/membership/group_member.h"
#include "kit/identity/pairing/group_setup.h"
#include "platform/crypto/aead.h"
#include "platform/defaults/defaults.h"
#include "platform/files/file_io.h"
#include "platform/json/json.h"
#include "platform/json/json_read.h"
#include "platform/paths/paths.h"
#include "testing/fake_clipboard_service.h"
#include "testing/identity_fixtures.h"
#include "testing/loopback_https_server.h"
#include "testing/secret_service_session.h"
#include "testing/temporary_home.h"
#include "testing/test_certificate_authority.h"

namespace quillix::testing {

inline constexpr std::string_view journalAdditionalData("Quillix/clipboard-live-management/v1\0", 37);

// This device in a group of two clipboard members, in a temporary home with
// keychain items in the chosen backend. No thread runs, so tests may fork.
struct LiveManagementHome {
  explicit LiveManagementHome(KeychainBackend backend = KeychainBackend::files) {
    if (backend == KeychainBackend::secretService) secretService.emplace(home.root());
  }

  TemporaryHome home;
  std::optional<SecretServiceSession> secretService;
  DeviceIdentity identity = fixedIdentity(1);
  DeviceIdentity peer = fixedIdentity(2);
  GroupSetup setup = GroupSetup::create(identity).changingMembers(
      {GroupMember(identity, DevicePermissions::all), GroupMember(peer, DevicePermissions::clipboard)}, identity);
  Url endpoint = Url::parse("https://clipboard.example");
  std::string scope = "group:7:initial:1";

  std::filesystem::path journalFolder() const { return paths::storageFolder() / "ClipboardLiveMain"; }
  std::filesystem::path journalFile() const { return journalFolder() / "revocations-v1.enc"; }
  std::filesystem::path stateFile() const { return paths::sharedFolder() / "clipboard-live-state-v1.enc"; }

  // The management as the application builds it, with or without the app
  // group's suite.
  AppleClipboardLiveManagement management(bool withSuite = true) const {
    AppleClipboardLiveManagement value = AppleClipboardLiveStorage::management(true);
    if (!withSuite) value.preferences.reset();
    return value;
  }
  defaults::Defaults suite() const { return defaults::Defaults::appGroup(); }

  // The journal's JSON as it lies on disk, opened with the keychain's key.
  json::Value storedJournal() const {
    const Bytes key = KeychainIdentityStore("clipboard-live-revocations", false).read().value();
    return json::parse(crypto::chaChaPoly::open(crypto::SymmetricKey(key), files::read(journalFile(), SIZE_MAX),
                                                viewOf(journalAdditionalData)));
  }
  // A grant of this device (or of `signer`), issued at `issuedAt`.
  ClipboardLiveConfiguration grant(std::uint64_t issuedAt, const encoding::Uuid& generation,
                                   const DeviceIdentity* signer = nullptr, std::optional<Url> at = std::nullopt) const {
    const DeviceIdentity& parent = signer ? *signer : identity;
    const auto delegate = crypto::Ed25519PrivateKey::generate();
    return ClipboardLiveConfiguration(
        scope, at.value_or(endpoint),
        ClipboardLiveCertificate::issue(setup.membership().statement().group, parent.device(),
                                        setup.membership().statement().epoch, generation, delegate,
                                        parent.signingKey(), issuedAt, ClipboardLiveCertificate::longestLease),
        Bytes(delegate.seed().begin(), delegate.seed().end()), {});
  }
};

// The same with the group's clipboard service over HTTPS on loopback.
struct LiveManagementFixture : LiveManagementHome {
  explicit LiveManagementFixture(KeychainBackend backend = KeychainBackend::files) : LiveManagementHome(backend) {
    endpoint = Url::parse(server.baseUrl());
    for (const DeviceIdentity* device : {&identity, &peer}) {
      service.registerMember(setup.membership().statement().group, setup.membership().statement().epoch,
                             device->device(), device->signingKey().publicKey().raw());
    }
  }

  TestCertificateAuthority authority{home.root()};
  LoopbackHttpsServer server{authority, authority.loopbackServer()};
  FakeClipboardService service{server};

  // The revoke requests the service received, by the generation they named.
  std::vector<encoding::Uuid> revokedInOrder() const {
    std::vector<encoding::Uuid> generations;
    for (const LoggedRequest& request : server.log()) {
      if (request.path.ends_with("revoke")) {
        generations.push_back(json::read<encoding::Uuid>(json::parse(request.body), "generation"));
      }
    }
    return generations;
  }
  std::size_t revokeRequests() const {
    std::size_t count = 0;
    for (const LoggedRequest& request : server.log()) count += request.path.ends_with("revoke");
    return count;
  }
};

}  // namespace quillix::testing
