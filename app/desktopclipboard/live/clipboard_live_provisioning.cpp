// Provisioning of the live clipboard grant, and its withdrawal.

#include <limits>

#include "app/desktopclipboard/live/apple_clipboard_live_management.h"
#include "app/desktopclipboard/live/clipboard_live_grant_keys.h"
#include "kit/clipboard/state/unreadable_file.h"
#include "kit/clipboard/live/clipboard_live_error.h"
#include "kit/clipboard/live/clipboard_live_sender_keys.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/relay/endpoint_rule.h"
#include "platform/crypto/ed25519.h"
#include "platform/failure.h"

namespace quillix {
namespace {

constexpr std::uint64_t grantLease = 2'592'000;
constexpr std::uint64_t renewalMargin = 86'400;
constexpr std::uint64_t furthestAhead = 300;

namespace keys = clipboardLiveGrantKeys;

bool rejected(const std::optional<defaults::Defaults>& preferences, const ClipboardLiveSnapshot& stored,
              const std::string& scope) {
  return preferences && preferences->boolean(keys::needsRefresh) == true && stored.configuration.scope() == scope &&
         preferences->text(keys::authorityBlockedGeneration) ==
             stored.configuration.certificate().generation.text();
}

}  // namespace

std::uint64_t AppleClipboardLiveManagement::chooseIssueTime(const std::string& issuer,
                                                            const std::optional<ClipboardLiveSnapshot>& stored,
                                                            std::uint64_t now) const {
  std::uint64_t issuedAt = 0;
  transaction([&](RevocationJournal& journal) {
    std::uint64_t last = 0;
    if (const auto found = journal.lastIssued.find(issuer); found != journal.lastIssued.end()) last = found->second;
    if (stored) last = std::max(last, stored->configuration.certificate().issuedAt);
    if (last == std::numeric_limits<std::uint64_t>::max()) fail(ClipboardLiveError::invalid);
    issuedAt = std::max(now, last + 1);
    if (last >= now && issuedAt - now > furthestAhead) fail(ClipboardLiveError::invalid);
    journal.lastIssued[issuer] = issuedAt;
  });
  return issuedAt;
}

void AppleClipboardLiveManagement::provision(const std::string& scope, const Url& endpoint,
                                             const DeviceIdentity& identity, const GroupSetup& setup,
                                             std::uint64_t now) const {
  // A grant for an endpoint the poller and the sender refuse could never be
  // used nor revoked.
  requireRelayEndpoint(endpoint, false);
  if (!store) fail(ClipboardLiveError::unavailable);

  const SignedMembership& statement = setup.membership().statement();
  const GroupMember& member = setup.membership().member(identity.device());
  const Bytes ownPublic = identity.signingKey().publicKey().raw();
  if (!member.permissions.contains(DevicePermissions::clipboard) || member.signingPublic != ownPublic) {
    fail(MembershipError::notMember);
  }
  const encoding::Uuid group = statement.group;
  const std::uint64_t epoch = statement.epoch;

  const std::optional<ClipboardLiveSnapshot> stored = store->managementSnapshotSettingAsideDamage();
  const bool isRejected = stored && rejected(preferences, *stored, scope);

  if (stored) {
    const ClipboardLiveConfiguration& installed = stored->configuration;
    const ClipboardLiveCertificate& certificate = installed.certificate();
    const bool candidate = installed.scope() == scope && installed.endpoint().text() == endpoint.text() &&
                           certificate.group == group && certificate.epoch == epoch &&
                           certificate.parent == identity.device() && certificate.signingPublic == member.signingPublic &&
                           now < certificate.expiresAt;
    if (candidate) {
      installed.validate(now);
      const bool pendingLives = std::any_of(stored->pending.begin(), stored->pending.end(),
                                            [&](const auto& item) { return item.envelope().expiresAt > now; });
      if (!isRejected && (pendingLives || certificate.expiresAt - now > renewalMargin)) {
        if (preferences) {
          defaults::Defaults suite = *preferences;
          suite.set(keys::grantGeneration, certificate.generation.text());
          suite.set(keys::readyScope, scope);
        }
        return;
      }
    }
  }

  if (preferences) {
    defaults::Defaults suite = *preferences;
    suite.remove(keys::readyScope);
  }
  if (isRejected) store->quarantineRejectedPending(scope, stored->configuration.certificate().generation);
  bool ours = true;
  if (stored) {
    const ClipboardLiveCertificate& old = stored->configuration.certificate();
    // This identity cannot sign a revocation of another identity's grant;
    // keeping that grant would stop every renewal.
    ours = grantedBy(old, identity);
    if (ours) queue(stored->configuration, identity, now);
    if (!ours || stored->configuration.scope() != scope || now >= old.expiresAt) store->clear();
  }

  const std::uint64_t issuedAt = chooseIssueTime(RevocationJournal::issuerKey(group, identity.device()), stored, now);
  const crypto::Ed25519PrivateKey delegate = crypto::Ed25519PrivateKey::generate();
  const encoding::Uuid generation = encoding::Uuid::random();
  ClipboardLiveCertificate certificate = ClipboardLiveCertificate::issue(
      group, identity.device(), epoch, generation, delegate, identity.signingKey(), issuedAt, grantLease);

  std::vector<ClipboardLiveSenderKeys> senders;
  for (const GroupMember& other : statement.members) {
    if (other.permissions.contains(DevicePermissions::clipboard)) {
      senders.push_back(ClipboardLiveSenderKeys::derive(setup.key(), group, epoch, other));
    }
  }
  store->install(ClipboardLiveConfiguration(scope, endpoint, std::move(certificate),
                                            Bytes(delegate.seed().begin(), delegate.seed().end()), std::move(senders)),
                 now);
  if (preferences) {
    defaults::Defaults suite = *preferences;
    keys::renewCacheGeneration(suite);
    suite.set(keys::grantGeneration, generation.text());
    suite.remove(keys::needsRefresh);
    suite.remove(keys::authorityBlockedGeneration);
    suite.set(keys::readyScope, scope);
  }
  refreshPendingRevocations(identity, now);
}

void AppleClipboardLiveManagement::revokeAndClear(const std::optional<DeviceIdentity>& identity,
                                                  std::uint64_t now) const {
  if (preferences) keys::clear(*preferences);
  if (!store) fail(ClipboardLiveError::unavailable);
  std::exception_ptr remembered;
  try {
    if (const auto stored = store->managementSnapshotSettingAsideDamage()) queue(stored->configuration, identity, now);
  } catch (...) {
    remembered = std::current_exception();
  }
  try {
    store->clear();
  } catch (...) {
    if (!remembered) remembered = std::current_exception();
  }
  if (remembered) std::rethrow_exception(remembered);
}

}  // namespace quillix
