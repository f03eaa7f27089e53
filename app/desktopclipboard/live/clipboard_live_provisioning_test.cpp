// Provisioning and withdrawal of the live clipboard grant in a temporary
// home, with real live stores and journals, the app group's keys read back
// after every step, and the clipboard service over HTTPS on loopback.

#include <gtest/gtest.h>

#include "app/desktopclipboard/live/clipboard_live_grant_keys.h"
#include "kit/clipboard/live/clipboard_live_error.h"
#include "kit/clipboard/service/clipboard_live_client.h"
#include "kit/clipboard/service/clipboard_live_http_error.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/relay/relay_client_error.h"
#include "platform/files/folders.h"
#include "testing/clipboard_live_fixtures.h"
#include "testing/clipboard_live_management_fixture.h"
#include "testing/expect_failure.h"
#include "testing/manual_clock.h"

namespace quillix {
namespace {

using testing::liveNow;
namespace keys = clipboardLiveGrantKeys;
constexpr std::uint64_t lease = ClipboardLiveCertificate::longestLease;

// What the other processes read of the grant.
struct GrantKeys {
  std::optional<std::string> readyScope;
  std::optional<std::string> grantGeneration;
  std::optional<std::string> blocked;
  std::optional<bool> needsRefresh;
  std::optional<std::string> cacheGeneration;

  static GrantKeys of(const defaults::Defaults& suite) {
    return {suite.text(keys::readyScope), suite.text(keys::grantGeneration), suite.text(keys::authorityBlockedGeneration),
            suite.boolean(keys::needsRefresh), suite.text(keys::cacheGeneration)};
  }
};

struct ProvisioningWorld : testing::LiveManagementFixture {
  explicit ProvisioningWorld(testing::KeychainBackend backend = testing::KeychainBackend::files)
      : LiveManagementFixture(backend) {
    service.setClock(liveNow);
  }

  void provision(std::uint64_t now, const std::optional<std::string>& at = std::nullopt) {
    management().provision(at.value_or(scope), endpoint, identity, setup, now);
  }
  ClipboardLiveStore store() const { return AppleClipboardLiveStorage::store(false); }
  ClipboardLiveSnapshot installed() const { return store().managementSnapshot().value(); }
  const ClipboardLiveCertificate& certificateOf(const ClipboardLiveSnapshot& state) const {
    return state.configuration.certificate();
  }
  std::size_t journalled() const {
    return std::filesystem::exists(journalFile()) ? storedJournal().at("pending").size() : 0;
  }
  // The service's view of the installed grant: a batch under it.
  void batchUnder(const ClipboardLiveSnapshot& claimed, std::uint64_t now) const {
    ClipboardLiveClient(endpoint, false).batch(claimed, now);
  }
  void markRejected(const encoding::Uuid& generation) {
    defaults::Defaults preferences = suite();
    preferences.set(keys::authorityBlockedGeneration, generation.text());
    preferences.set(keys::needsRefresh, true);
  }
  void sendRevocations(std::uint64_t now) {
    testing::ManualClock clock;
    clock.setWallTime(static_cast<double>(now));
    AppleClipboardLiveStorage::sendPendingRevocations(clock);
  }
};

class FirstProvisioning : public ::testing::TestWithParam<testing::KeychainBackend>, public ProvisioningWorld {
 protected:
  FirstProvisioning() : ProvisioningWorld(GetParam()) {}
};

TEST_P(FirstProvisioning, InstallsAGrantTheServiceAcceptsAndTellsTheOtherProcesses) {
  markRejected(encoding::Uuid::random());
  suite().set(keys::cacheGeneration, "old");
  provision(liveNow);

  const ClipboardLiveSnapshot state = installed();
  EXPECT_EQ(state.configuration.scope(), scope);
  EXPECT_EQ(certificateOf(state).issuedAt, liveNow);
  EXPECT_EQ(certificateOf(state).expiresAt, liveNow + lease);
  EXPECT_EQ(certificateOf(state).parent, identity.device());
  EXPECT_EQ(state.configuration.senders().size(), 2u) << "both clipboard members";
  EXPECT_EQ(journalled(), 0u);

  const GrantKeys after = GrantKeys::of(suite());
  EXPECT_EQ(after.readyScope, scope);
  EXPECT_EQ(after.grantGeneration, certificateOf(state).generation.text());
  EXPECT_EQ(after.blocked, std::nullopt);
  EXPECT_EQ(after.needsRefresh, std::nullopt);
  ASSERT_TRUE(after.cacheGeneration);
  EXPECT_NE(after.cacheGeneration, "old");

  store().enqueue("hello", scope, 1, liveNow);
  batchUnder(store().claim(scope, liveNow).value(), liveNow);
  EXPECT_EQ(service.stream(certificateOf(state).group).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Backends, FirstProvisioning,
                         ::testing::Values(testing::KeychainBackend::files, testing::KeychainBackend::secretService),
                         [](const auto& info) { return testing::nameOf(info.param); });

class Grant : public ::testing::Test, public ProvisioningWorld {};

TEST_F(Grant, ReuseWhileGoodRenewalWithADayLeft) {
  struct Case {
    const char* name;
    std::uint64_t secondsLeft;
    bool pendingClip;
    bool reused;
  };
  const std::vector<Case> cases = {
      {"86,401 s left", 86'401, false, true},
      {"86,400 s left", 86'400, false, false},
      {"10 s left and a clip waiting", 10, true, true},
      {"10 s left and nothing waiting", 10, false, false},
  };
  for (const Case& c : cases) {
    provision(liveNow);
    const ClipboardLiveSnapshot first = installed();
    const std::uint64_t now = liveNow + lease - c.secondsLeft;
    if (c.pendingClip) store().enqueue("waiting", scope, 3, now - 1);
    const GrantKeys before = GrantKeys::of(suite());
    suite().remove(keys::readyScope);
    suite().remove(keys::grantGeneration);

    provision(now);
    const ClipboardLiveSnapshot after = installed();
    const GrantKeys keysAfter = GrantKeys::of(suite());
    EXPECT_EQ(keysAfter.readyScope, scope) << c.name;
    EXPECT_EQ(keysAfter.grantGeneration, certificateOf(after).generation.text()) << c.name;
    if (c.reused) {
      EXPECT_EQ(certificateOf(after), certificateOf(first)) << c.name;
      EXPECT_EQ(keysAfter.cacheGeneration, before.cacheGeneration) << c.name << ": a reuse leaves the cache";
    } else {
      EXPECT_NE(certificateOf(after).generation, certificateOf(first).generation) << c.name;
      EXPECT_EQ(certificateOf(after).issuedAt, now) << c.name;
      EXPECT_NE(keysAfter.cacheGeneration, before.cacheGeneration) << c.name;
      EXPECT_EQ(storedJournal().at("pending").back().at("certificate").at("generation"),
                certificateOf(first).generation.text())
          << c.name << ": the replaced grant is journalled";
    }
    store().clear();
    files::removeItem(journalFile());
  }
}

TEST_F(Grant, ARejectedGrantIsRenewedAndItsClipsSetAside) {
  provision(liveNow);
  const ClipboardLiveSnapshot first = installed();
  store().enqueue("refused", scope, 1, liveNow);
  markRejected(certificateOf(first).generation);

  provision(liveNow);
  const ClipboardLiveSnapshot after = installed();
  EXPECT_NE(certificateOf(after).generation, certificateOf(first).generation);
  EXPECT_GE(certificateOf(after).issuedAt, certificateOf(first).issuedAt + 1);
  EXPECT_TRUE(after.pending.empty());
  EXPECT_EQ(after.failed.size(), 1u);
  EXPECT_EQ(journalled(), 1u);
  const GrantKeys keysAfter = GrantKeys::of(suite());
  EXPECT_EQ(keysAfter.blocked, std::nullopt);
  EXPECT_EQ(keysAfter.needsRefresh, std::nullopt);
  EXPECT_EQ(keysAfter.readyScope, scope);

  provision(liveNow);
  EXPECT_EQ(certificateOf(installed()), certificateOf(after)) << "no longer rejected: reused";
  EXPECT_EQ(journalled(), 1u);
}

TEST_F(Grant, IssueTimesStrictlyRiseAndStayWithin300SecondsAhead) {
  provision(liveNow);
  markRejected(certificateOf(installed()).generation);
  provision(liveNow);
  EXPECT_EQ(certificateOf(installed()).issuedAt, liveNow + 1);

  struct Case {
    std::uint64_t lastIssued;
    bool accepted;
  };
  for (const Case& c : {Case{liveNow + 299, true}, Case{liveNow + 300, false}}) {
    store().clear();
    const std::string issuer =
        RevocationJournal::issuerKey(setup.membership().statement().group, identity.device());
    management().transaction([&](RevocationJournal& journal) { journal.lastIssued[issuer] = c.lastIssued; });
    if (c.accepted) {
      provision(liveNow);
      EXPECT_EQ(certificateOf(installed()).issuedAt, liveNow + 300);
    } else {
      EXPECT_FAILURE(provision(liveNow), ClipboardLiveError::invalid);
      EXPECT_FALSE(store().managementSnapshot()) << "nothing installed";
      EXPECT_EQ(suite().text(keys::readyScope), std::nullopt);
    }
  }
}

TEST_F(Grant, ANewScopeReplacesTheStateAndItsRevocationReachesTheService) {
  provision(liveNow);
  const ClipboardLiveSnapshot old = installed();
  store().enqueue("old clip", scope, 1, liveNow);
  const ClipboardLiveSnapshot oldClaim = store().claim(scope, liveNow).value();
  store().release(*oldClaim.lease, scope);

  const GroupSetup next = setup.changingMembers(setup.membership().statement().members, identity);
  const std::string nextScope = "group:8:initial:1";
  management().provision(nextScope, endpoint, identity, next, liveNow + 5);
  const ClipboardLiveSnapshot fresh = installed();
  EXPECT_EQ(fresh.configuration.scope(), nextScope);
  EXPECT_EQ(certificateOf(fresh).epoch, next.membership().statement().epoch);
  EXPECT_TRUE(fresh.pending.empty()) << "the old state was deleted, not carried over";
  EXPECT_EQ(journalled(), 1u);

  sendRevocations(liveNow + 5);
  EXPECT_TRUE(service.revoked(certificateOf(old).generation));
  EXPECT_EQ(journalled(), 0u);
  EXPECT_THROW(batchUnder(oldClaim, liveNow + 5), ClipboardLiveHTTPFailure);
}

TEST_F(Grant, OnlyAClipboardMemberWithThisDevicesKeyGetsAGrant) {
  struct Case {
    const char* name;
    GroupMember listed;
  };
  const Bytes exchange = GroupMember(identity, DevicePermissions::all).exchangePublic;
  const std::vector<Case> cases = {
      {"no clipboard permission", GroupMember(identity, DevicePermissions::learning)},
      {"another key listed",
       GroupMember(identity.device(), crypto::Ed25519PrivateKey::generate().publicKey().raw(), exchange,
                   DevicePermissions::all)},
  };
  // The peer becomes a full member, so that it can sign the statements below.
  const GroupSetup both = setup.changingMembers(
      {GroupMember(identity, DevicePermissions::all), GroupMember(peer, DevicePermissions::all)}, identity);
  for (const Case& c : cases) {
    const GroupSetup other = both.changingMembers({c.listed, GroupMember(peer, DevicePermissions::all)}, peer);
    SCOPED_TRACE(c.name);
    EXPECT_FAILURE(management().provision(scope, endpoint, identity, other, liveNow), MembershipError::notMember);
    EXPECT_FALSE(std::filesystem::exists(stateFile())) << c.name;
    EXPECT_FALSE(std::filesystem::exists(journalFile())) << c.name;
    EXPECT_EQ(GrantKeys::of(suite()).cacheGeneration, std::nullopt) << c.name;
  }
  const GroupSetup without = both.changingMembers({GroupMember(peer, DevicePermissions::all)}, peer);
  EXPECT_FAILURE(management().provision(scope, endpoint, identity, without, liveNow), MembershipError::notMember);
}

TEST_F(Grant, WithoutASuiteTheGrantIsStillInstalled) {
  AppleClipboardLiveManagement noSuite = management(false);
  noSuite.provision(scope, endpoint, identity, setup, liveNow);
  EXPECT_EQ(installed().configuration.scope(), scope);
  EXPECT_EQ(GrantKeys::of(suite()).readyScope, std::nullopt);
  AppleClipboardLiveManagement noStore = AppleClipboardLiveStorage::management(false);
  EXPECT_FAILURE(noStore.provision(scope, endpoint, identity, setup, liveNow), ClipboardLiveError::unavailable);
  EXPECT_FAILURE(noStore.revokeAndClear(identity, liveNow), ClipboardLiveError::unavailable);
}

TEST(GrantRecovery, WhatWouldWedgeRenewalIsSetAsideOrReplaced) {
  struct Case {
    const char* name;
    std::function<void(ProvisioningWorld&)> spoil;
    std::size_t journalledAfter;
  };
  const std::vector<Case> cases = {
      {"a journal with a flipped byte",
       [](ProvisioningWorld& t) {
         t.management().queue(t.grant(liveNow, encoding::Uuid::random()), t.identity, liveNow);
         Bytes sealed = files::read(t.journalFile(), SIZE_MAX);
         sealed[sealed.size() - 1] ^= 1;
         files::writeAtomically(t.journalFile(), sealed);
       },
       0},
      {"a journal of 1,048,577 bytes",
       [](ProvisioningWorld& t) {
         std::filesystem::create_directories(t.journalFolder());
         files::writeAtomically(t.journalFile(), Bytes(1'048'577, 1));
       },
       0},
      {"the state's key lost",
       [](ProvisioningWorld& t) {
         t.provision(liveNow);
         KeychainIdentityStore("clipboard-live-cache", false).removeForConfirmedDeparture();
       },
       0},
      {"a stored grant of another identity",
       [](ProvisioningWorld& t) {
         const auto foreign = t.grant(liveNow, encoding::Uuid::random(), &t.peer);
         const std::vector senders = {ClipboardLiveSenderKeys::derive(
             t.setup.key(), foreign.certificate().group, foreign.certificate().epoch,
             GroupMember(t.peer, DevicePermissions::clipboard))};
         AppleClipboardLiveStorage::store(true).install(
             ClipboardLiveConfiguration(t.scope, t.endpoint, foreign.certificate(), foreign.delegatePrivate(), senders),
             liveNow);
       },
       0},
  };
  for (const Case& c : cases) {
    ProvisioningWorld t;
    c.spoil(t);
    t.provision(liveNow + 1);
    const ClipboardLiveSnapshot state = t.installed();
    EXPECT_EQ(t.certificateOf(state).parent, t.identity.device()) << c.name;
    EXPECT_EQ(t.suite().text(keys::readyScope), t.scope) << c.name;
    EXPECT_EQ(t.journalled(), c.journalledAfter) << c.name;
    const bool damagedJournal = std::string_view(c.name).starts_with("a journal");
    EXPECT_EQ(std::filesystem::exists(t.journalFile().string() + ".damaged"), damagedJournal) << c.name;
    EXPECT_EQ(std::filesystem::exists(t.stateFile().string() + ".damaged"), c.name == std::string("the state's key lost"))
        << c.name;
  }
}

TEST_F(Grant, APlainHttpEndpointIsRefusedBeforeAnythingChanges) {
  EXPECT_FAILURE(management().provision(scope, Url::parse("http://127.0.0.1:8443"), identity, setup, liveNow),
                 RelayClientError::invalidEndpoint);
  EXPECT_FALSE(std::filesystem::exists(stateFile()));
  EXPECT_FALSE(std::filesystem::exists(journalFile()));
  EXPECT_EQ(GrantKeys::of(suite()).cacheGeneration, std::nullopt);
}

TEST_F(Grant, RevokeAndClearWithdrawsTheGrantEvenWithoutAnIdentity) {
  // No stored state: the keys are cleared and the call succeeds.
  suite().set(keys::readyScope, scope);
  management().revokeAndClear(identity, liveNow);
  GrantKeys cleared = GrantKeys::of(suite());
  EXPECT_EQ(cleared.readyScope, std::nullopt);
  EXPECT_TRUE(cleared.cacheGeneration);
  EXPECT_EQ(journalled(), 0u);

  provision(liveNow);
  EXPECT_FAILURE(management().revokeAndClear(std::nullopt, liveNow), ClipboardLiveError::invalid);
  EXPECT_FALSE(store().managementSnapshot()) << "deleted all the same";
  EXPECT_EQ(journalled(), 0u);
  cleared = GrantKeys::of(suite());
  EXPECT_EQ(cleared.readyScope, std::nullopt);
  EXPECT_EQ(cleared.grantGeneration, std::nullopt);

  provision(liveNow);
  const ClipboardLiveSnapshot claimed = store().claim(scope, liveNow).value();
  management().revokeAndClear(identity, liveNow);
  EXPECT_FALSE(store().managementSnapshot());
  EXPECT_EQ(journalled(), 1u);
  sendRevocations(liveNow);
  EXPECT_THROW(batchUnder(claimed, liveNow), ClipboardLiveHTTPFailure) << "the service refuses the revoked grant";
}

TEST_F(Grant, TheFenceClearsTheGrantsKeysOnlyWhereThereIsASuite) {
  AppleClipboardLiveStorage::fence(std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(suite().file()));

  provision(liveNow);
  markRejected(certificateOf(installed()).generation);
  const auto cache = suite().text(keys::cacheGeneration);
  AppleClipboardLiveStorage::fence();
  const GrantKeys fenced = GrantKeys::of(suite());
  EXPECT_EQ(fenced.readyScope, std::nullopt);
  EXPECT_EQ(fenced.grantGeneration, std::nullopt);
  EXPECT_EQ(fenced.blocked, std::nullopt);
  EXPECT_EQ(fenced.needsRefresh, std::nullopt);
  ASSERT_TRUE(fenced.cacheGeneration);
  EXPECT_NE(fenced.cacheGeneration, cache);
  EXPECT_TRUE(store().managementSnapshot()) << "the fence leaves the live state to revoke and clear";
}

}  // namespace
}  // namespace quillix
