#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/clipboard/live/clipboard_live_certificate.h"
#include "kit/clipboard/live/clipboard_live_envelope.h"
#include "kit/clipboard/live/clipboard_live_sender_keys.h"
#include "kit/clipboard/state/clipboard_live_configuration.h"
#include "kit/identity/device_identity.h"
#include "kit/identity/envelope/secure_message.h"
#include "kit/identity/membership/group_member.h"
#include "platform/crypto/ed25519.h"
#include "platform/crypto/symmetric_key.h"
#include "platform/url/url.h"
#include "testing/identity_fixtures.h"

namespace quillix::testing {

inline constexpr std::uint64_t liveNow = 1'800'000'000;

// Every field distinct, the longest lease and a stand-in signature: for
// golden byte vectors.
inline ClipboardLiveCertificate fixedCertificate() {
  ClipboardLiveCertificate certificate;
  certificate.group = uuidOf(0xA);
  certificate.parent = uuidOf(0xB);
  certificate.epoch = 7;
  certificate.generation = uuidOf(0xC);
  certificate.signingPublic = Bytes(32, 0x11);
  certificate.delegatePublic = Bytes(32, 0x22);
  certificate.issuedAt = liveNow;
  certificate.expiresAt = liveNow + 2'592'000;
  certificate.signature = Bytes(64, 0x55);
  return certificate;
}

// Its digest, in lower-case hexadecimal.
inline constexpr std::string_view fixedCertificateDigestHex =
    "419f031aeaae839e2d7dcb1b712a8c6a8f7f804b0f4028d9d2424bd6fbe86037";

// A group of two clipboard members with real device keys: `sender` holds a
// delegate grant, `receiver` opens its clips.
struct LiveClipboardGroup {
  encoding::Uuid group = uuidOf(0xA);
  std::uint64_t epoch = 7;
  crypto::SymmetricKey groupKey{Bytes(32, 0x42)};
  DeviceIdentity sender = fixedIdentity(1);
  DeviceIdentity receiver = fixedIdentity(2);
  crypto::Ed25519PrivateKey delegate = crypto::Ed25519PrivateKey::generate();

  ClipboardLiveSenderKeys keysOf(const DeviceIdentity& identity) const {
    return ClipboardLiveSenderKeys::derive(groupKey, group, epoch, GroupMember(identity, DevicePermissions::all));
  }
  ClipboardLiveSenderKeys senderKeys() const { return keysOf(sender); }

  // The sender's grant, issued at `now` for `lease` seconds.
  ClipboardLiveCertificate certificate(std::uint64_t now = liveNow, std::uint64_t lease = 2'592'000,
                                       const encoding::Uuid& generation = uuidOf(0xC)) const {
    return ClipboardLiveCertificate::issue(group, sender.device(), epoch, generation, delegate, sender.signingKey(),
                                           now, lease);
  }

  // The keys of `count` clipboard members: the sender's first, then the
  // receiver's, then further devices of the same owner.
  std::vector<ClipboardLiveSenderKeys> memberKeys(std::size_t count = 2) const {
    std::vector<ClipboardLiveSenderKeys> keys;
    for (unsigned n = 0; keys.size() < count; ++n) {
      keys.push_back(n == 0 ? senderKeys() : n == 1 ? keysOf(receiver) : keysOf(fixedIdentity(n + 1)));
    }
    return keys;
  }

  // The sender's installed grant under `scope`: its certificate and
  // delegate, every member's keys, a service endpoint.
  ClipboardLiveConfiguration configuration(std::string scope = "clipboard-scope") const {
    return configuration(std::move(scope), certificate());
  }
  ClipboardLiveConfiguration configuration(std::string scope, ClipboardLiveCertificate grant) const {
    return ClipboardLiveConfiguration(std::move(scope), Url::parse("https://clipboard.example"), std::move(grant),
                                      delegateSeed(), memberKeys());
  }
  Bytes delegateSeed() const { return Bytes(delegate.seed().begin(), delegate.seed().end()); }

  ClipboardLiveEnvelope seal(std::string_view text, std::uint64_t now = liveNow,
                             std::optional<std::uint64_t> expiresAt = std::nullopt,
                             const encoding::Uuid& event = uuidOf(0xE)) const {
    return ClipboardLiveEnvelope::seal(text, senderKeys(), certificate(now), delegate, event, now, expiresAt);
  }
  // A clip the sender sent as a group event, as the relay carries it.
  SecureEnvelope groupEvent(ByteView payload, SyncDomain domain = SyncDomain::clipboard,
                            std::uint64_t issuedAt = liveNow, const encoding::Uuid& event = uuidOf(0x5E)) const {
    const SyncTrust trust{group, epoch, {{sender.device(), sender.signingKey().publicKey().raw()}}};
    const std::uint64_t lifetime = domain == SyncDomain::clipboard ? 600 : 604'800;
    return SecureMessage::seal(payload, domain, groupKey, sender.signingKey(), trust, sender.device(), event, 9,
                               issuedAt, issuedAt + lifetime);
  }
  // The same group seen from the receiver: it sends under a grant of its own.
  LiveClipboardGroup peer() const {
    LiveClipboardGroup other = *this;
    std::swap(other.sender, other.receiver);
    other.delegate = crypto::Ed25519PrivateKey::generate();
    return other;
  }
  ReceivedClipboard open(const ClipboardLiveEnvelope& envelope, std::uint64_t now = liveNow) const {
    return envelope.open(senderKeys(), group, epoch, now);
  }
};

}  // namespace quillix::testing
