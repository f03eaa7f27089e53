#include "kit/relay/relay_sync_pass.h"

#include <memory>

#include "kit/identity/envelope/secure_envelope.h"
#include "kit/identity/envelope/sync_security_error.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/membership/verified_membership.h"
#include "kit/identity/pairing/group_setup.h"
#include "kit/learning/input_data_error.h"
#include "kit/relay/relay_client_error.h"
#include "platform/crypto/crypto_error.h"
#include "platform/json/json_error.h"

namespace quillix {

namespace {

std::uint8_t domainMask(SyncConsent consent) {
  return static_cast<std::uint8_t>((consent.learning ? 1 : 0) | (consent.clipboard ? 2 : 0));
}

class Pass {
 public:
  Pass(const encoding::Uuid& group, SecureReplicaStore& store, const RelaySyncTransport& client, SyncConsent consent,
       std::uint64_t now, const SyncConsentGate& gate, SyncConsentGate::Lease lease)
      : group_(group), store_(store), client_(client), consent_(consent), now_(now), gate_(gate), lease_(lease) {}

  SyncPassResult run(DeviceIdentityVault& vault) {
    authorised([] {});
    identity_.emplace(vault.load());
    stored_.emplace(store_.group(group_));

    const SignedMembership fetched = client_.membership(group_, *identity_, now_);
    const Bytes verifiedDigest = authorised([&] {
      return stored_->membership().anchor().verify(fetched, &stored_->membership()).digest();
    });
    if (verifiedDigest == stored_->membership().digest()) {
      authorised([] {});
    } else {
      const WrappedGroupKey package = client_.keyPackage(group_, *identity_, now_);
      authorised([&] { rotate(package, verifiedDigest); });
      authorised([] {});
    }

    receive();
    send();
    authorised([] {});
    return result_;
  }

 private:
  // Checks lease, consent and (once read) the stored membership under the
  // gate's lock, then runs `work` there.
  template <typename Work>
  auto authorised(Work&& work) -> decltype(work()) {
    return gate_.withLease(lease_, [&](const SyncConsent& current) {
      if (current != consent_) fail(ReplicaStoreError::sharingDisabled);
      if (stored_ && store_.group(group_).membership().digest() != stored_->membership().digest()) {
        fail(ReplicaStoreError::changedState);
      }
      return work();
    });
  }

  void rotate(const WrappedGroupKey& package, const Bytes& verifiedDigest) {
    const auto packaged = stored_->membership().anchor().verify(package.membership, &stored_->membership());
    if (packaged.digest() != verifiedDigest) throw RelayClientFailure(RelayClientError::rotationRequired);
    store_.applyRotation(package, now_);
    stored_.emplace(store_.group(group_));
    if (!consent_.learning) return;
    const auto& self = stored_->membership().member(identity_->device());
    if (!self.permissions.contains(DevicePermissions::learning)) return;
    store_.enqueue(store_.learningArchive(group_), SyncDomain::learning, group_, true, now_,
                   encoding::Uuid::random());
  }

  void receive() {
    const auto pulled = client_.pull(group_, *identity_, now_, domainMask(consent_));
    authorised([] {});
    if (pulled.size() > 2) throw RelayClientFailure(RelayClientError::invalidResponse);
    for (const auto& element : pulled) {
      if (element.wire) receiveOne(*element.wire);
      acknowledge(element.event);
    }
  }

  // Returns quietly, unapplied, for an event that can never be processed: it
  // is acknowledged all the same, so that it cannot come back on every pass.
  // Whatever may succeed later (a newer epoch, the database, a busy
  // identity) ends the pass unacknowledged.
  void receiveOne(const Bytes& wire) {
    std::optional<SecureEnvelope> envelope;
    try {
      envelope.emplace(SecureEnvelope::decode(wire));
    } catch (const Failure<SyncSecurityError>&) {
      return;
    } catch (const Failure<json::JsonError>&) {
      return;
    }
    if (envelope->group != group_ || !consent_.allows(envelope->domain)) {
      throw RelayClientFailure(RelayClientError::invalidResponse);
    }
    try {
      authorised([&] {
        if (store_.receive(wire, now_, true) == ReceiveOutcome::applied) ++result_.received;
      });
    } catch (const Failure<SyncSecurityError>& failure) {
      if (failure.error() != SyncSecurityError::wrongGroupOrEpoch) return;
      if (envelope->epoch < stored_->membership().statement().epoch) return;
      throw;
    } catch (const Failure<crypto::CryptoError>& failure) {
      if (failure.error() != crypto::CryptoError::authenticationFailure) throw;
      return;
    } catch (const Failure<InputDataError>&) {
      return;
    } catch (const Failure<MembershipError>& failure) {
      if (failure.error() != MembershipError::notMember) throw;
      return;
    }
    authorised([] {});
  }

  void acknowledge(const encoding::Uuid& event) {
    client_.acknowledge(group_, *identity_, {event}, now_);
    authorised([] {});
  }

  void send() {
    std::vector<SyncDomain> domains;
    if (consent_.learning) domains.push_back(SyncDomain::learning);
    if (consent_.clipboard) domains.push_back(SyncDomain::clipboard);
    const auto pending = authorised([&] { return store_.pendingMessages(group_, domains, now_); });
    for (const auto& wire : pending) {
      const SecureEnvelope envelope = SecureEnvelope::decode(wire);
      if (envelope.group != group_ || !consent_.allows(envelope.domain)) continue;
      authorised([] {});
      client_.push(wire);
      authorised([&] {
        store_.acknowledgeSent(envelope.event);
        ++result_.submitted;
      });
    }
  }

  const encoding::Uuid group_;
  SecureReplicaStore& store_;
  const RelaySyncTransport& client_;
  const SyncConsent consent_;
  const std::uint64_t now_;
  const SyncConsentGate& gate_;
  const SyncConsentGate::Lease lease_;
  std::optional<DeviceIdentity> identity_;
  std::optional<GroupSetup> stored_;
  SyncPassResult result_;
};

}  // namespace

SyncPassResult RelaySyncPass::run(const encoding::Uuid& group, SecureReplicaStore& store, DeviceIdentityVault& vault,
                                  const RelaySyncTransport& client, SyncConsent consent, std::uint64_t now,
                                  const SyncConsentGate* authorization,
                                  std::optional<SyncConsentGate::Lease> authorizationLease) {
  if (!consent.learning && !consent.clipboard) fail(ReplicaStoreError::sharingDisabled);
  std::unique_ptr<SyncConsentGate> privateGate;
  if (authorization == nullptr) {
    privateGate = std::make_unique<SyncConsentGate>(consent);
    authorization = privateGate.get();
  }
  const auto lease = authorizationLease ? *authorizationLease : authorization->lease();
  return Pass(group, store, client, consent, now, *authorization, lease).run(vault);
}

}  // namespace quillix
