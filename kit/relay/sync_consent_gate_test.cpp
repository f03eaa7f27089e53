#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>

#include "kit/relay/sync_consent_gate.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

constexpr SyncConsent kBoth{true, true};

TEST(SyncConsent, AllowsEachDomainByItsOwnFlag) {
  struct Case {
    SyncConsent consent;
    bool learning;
    bool clipboard;
  };
  for (const auto& c : {Case{{false, false}, false, false}, Case{{true, false}, true, false},
                        Case{{false, true}, false, true}, Case{{true, true}, true, true}}) {
    EXPECT_EQ(c.consent.allows(SyncDomain::learning), c.learning);
    EXPECT_EQ(c.consent.allows(SyncDomain::clipboard), c.clipboard);
  }
}

TEST(SyncConsentGate, AnUpdateEndsEveryEarlierLeaseUnlessItsPersistFails) {
  struct Case {
    const char* name;
    SyncConsent next;
    bool persistFails;
    bool earlierLeaseHolds;
  };
  for (const auto& c : {Case{"equal consent", kBoth, false, false}, Case{"narrower consent", {true, false}, false, false},
                        Case{"failed persist", {false, false}, true, true}}) {
    SyncConsentGate gate(kBoth);
    const auto before = gate.lease();
    const auto update = [&] {
      gate.update(c.next, [&] {
        if (c.persistFails) throw std::runtime_error("disk full");
      });
    };
    if (c.persistFails) {
      EXPECT_THROW(update(), std::runtime_error) << c.name;
    } else {
      update();
    }
    const SyncConsent expected = c.persistFails ? kBoth : c.next;
    if (c.earlierLeaseHolds) {
      EXPECT_EQ(gate.withLease(before, [](const SyncConsent& consent) { return consent; }), expected) << c.name;
    } else {
      SCOPED_TRACE(c.name);
      EXPECT_FAILURE(gate.withLease(before, [](const SyncConsent&) { return 0; }), ReplicaStoreError::sharingDisabled);
      EXPECT_EQ(gate.withLease(gate.lease(), [](const SyncConsent& consent) { return consent; }), expected);
    }
  }
}

TEST(SyncConsentGate, NoConsentRefusesEveryLeaseAndOneFlagRunsTheBody) {
  SyncConsentGate gate(kBoth);
  gate.update({false, true}, [] {});
  bool ran = false;
  EXPECT_EQ(gate.withLease(gate.lease(),
                           [&](const SyncConsent& consent) {
                             ran = true;
                             return consent;
                           }),
            (SyncConsent{false, true}));
  EXPECT_TRUE(ran);

  SyncConsentGate closed(SyncConsent{false, false});
  const auto moment = closed.lease();
  ran = false;
  EXPECT_FAILURE(closed.withLease(moment, [&](const SyncConsent&) { ran = true; }), ReplicaStoreError::sharingDisabled);
  EXPECT_FALSE(ran);
}

TEST(SyncConsentGate, LeasesBelongToTheirGateAndBodyErrorsPassThrough) {
  SyncConsentGate one(kBoth);
  SyncConsentGate other(kBoth);
  EXPECT_FAILURE(one.withLease(other.lease(), [](const SyncConsent&) {}), ReplicaStoreError::sharingDisabled);
  EXPECT_FAILURE(other.withLease(one.lease(), [](const SyncConsent&) {}), ReplicaStoreError::sharingDisabled);
  EXPECT_THROW(one.withLease(one.lease(), [](const SyncConsent&) { throw std::logic_error("body"); }),
               std::logic_error);
  // The lock was released on the way out.
  EXPECT_TRUE(one.withLease(one.lease(), [](const SyncConsent&) { return true; }));
}

TEST(SyncConsentGate, AnUpdateWaitsForARunningBodyAndLaterBodiesAreRefused) {
  SyncConsentGate gate(kBoth);
  const auto lease = gate.lease();
  std::latch bodyEntered(1);
  std::latch updaterReady(1);
  std::atomic<bool> persisted = false;
  bool persistedDuringBody = true;

  std::thread updater([&] {
    bodyEntered.wait();
    updaterReady.count_down();
    gate.update({true, false}, [&] { persisted = true; });
  });
  gate.withLease(lease, [&](const SyncConsent&) {
    bodyEntered.count_down();
    updaterReady.wait();
    std::this_thread::yield();
    persistedDuringBody = persisted.load();
  });
  updater.join();
  EXPECT_FALSE(persistedDuringBody);
  EXPECT_TRUE(persisted);

  // A body that starts on another thread after the update is refused.
  std::thread late([&] {
    EXPECT_FAILURE(gate.withLease(lease, [](const SyncConsent&) {}), ReplicaStoreError::sharingDisabled);
  });
  late.join();
}

}  // namespace
}  // namespace quillix
