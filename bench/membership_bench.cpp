// Verification of membership chains against the bare signature checks it
// makes, and sealing and opening of clipboard and learning envelopes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "kit/identity/envelope/secure_message.h"
#include "kit/identity/membership/verified_membership.h"
#include "kit/learning/model/learning_model.h"
#include "testing/identity_fixtures.h"
#include "testing/learning_fixtures.h"
#include "testing/membership_fixtures.h"

namespace quillix {
namespace {

constexpr std::uint64_t now = 1'800'000'000;

const encoding::Uuid& groupID() {
  static const auto id = testing::uuidOf(0xA);
  return id;
}

const DeviceIdentity& owner() {
  static const DeviceIdentity identity = testing::fixedIdentity(1);
  return identity;
}

std::vector<GroupMember> eightMembers() {
  std::vector<GroupMember> members{GroupMember(owner(), DevicePermissions::all)};
  for (unsigned n = 2; n <= 8; ++n) members.push_back(GroupMember(testing::fixedIdentity(n), DevicePermissions::learning));
  return members;
}

MembershipAnchor anchor() {
  return {groupID(), owner().ownerID(), owner().ownerSigningKey().publicKey().raw()};
}

void verifyChain(benchmark::State& state) {
  const auto statement = testing::signedChain(groupID(), owner(), eightMembers(), static_cast<std::size_t>(state.range(0)));
  const auto trustRoot = anchor();
  for (auto _ : state) {
    auto verified = trustRoot.verify(statement);
    benchmark::DoNotOptimize(verified.canonicalBytes().data());
  }
}

// The signature checks alone, over the same bytes and signatures.
void bareSignatureChecks(benchmark::State& state) {
  const auto statement = testing::signedChain(groupID(), owner(), eightMembers(), static_cast<std::size_t>(state.range(0)));
  std::vector<std::pair<Bytes, Bytes>> checks;
  std::vector<crypto::Ed25519PublicKey> keys;
  for (const auto& entry : statement.history.value_or(std::vector<SignedMembership>())) {
    checks.emplace_back(entry.canonical(), entry.signature);
    keys.push_back(crypto::Ed25519PublicKey::fromRaw(entry.version == 1 ? owner().ownerSigningKey().publicKey().raw()
                                                                         : owner().signingKey().publicKey().raw()));
  }
  checks.emplace_back(statement.canonical(), statement.signature);
  keys.push_back(crypto::Ed25519PublicKey::fromRaw(statement.version == 1 ? owner().ownerSigningKey().publicKey().raw()
                                                                           : owner().signingKey().publicKey().raw()));
  for (auto _ : state) {
    bool valid = true;
    for (std::size_t i = 0; i < checks.size(); ++i) valid &= keys[i].isValidSignature(checks[i].second, checks[i].first);
    benchmark::DoNotOptimize(valid);
  }
}

struct Sender {
  crypto::SymmetricKey groupKey{Bytes(32, 0x42)};
  SyncTrust trust{groupID(), 1, {{owner().device(), owner().signingKey().publicKey().raw()}}};

  SecureEnvelope seal(ByteView payload, SyncDomain domain, std::uint64_t lifetime) const {
    return SecureMessage::seal(payload, domain, groupKey, owner().signingKey(), trust, owner().device(),
                               testing::uuidOf(0xE), 9, now, now + lifetime);
  }
};

Bytes clipboardPayload() { return Bytes(65'536, 'x'); }

Bytes learningPayload() {
  LearningModel model(LearningCapacityProfiles::expanded10000());
  for (std::int64_t i = 0; i < model.capacityProfile().termRows(); ++i) {
    model.setDeviceCount(testing::readingOf(i), testing::textOf(i), "mac", 3);
  }
  return model.exported();
}

double peakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void sealPayload(benchmark::State& state, Bytes payload, SyncDomain domain, std::uint64_t lifetime) {
  const Sender sender;
  for (auto _ : state) {
    auto envelope = sender.seal(payload, domain, lifetime);
    benchmark::DoNotOptimize(envelope.signature.data());
  }
  state.counters["payload_bytes"] = static_cast<double>(payload.size());
  state.counters["peak_rss_MiB"] = peakResidentMiB();
}

void decodeAndOpen(benchmark::State& state, Bytes payload, SyncDomain domain, std::uint64_t lifetime) {
  const Sender sender;
  const Bytes wire = sender.seal(payload, domain, lifetime).encoded();
  const ReplayLedger ledger;
  for (auto _ : state) {
    auto opened = SecureMessage::open(SecureEnvelope::decode(wire), sender.groupKey, sender.trust, ledger, now);
    benchmark::DoNotOptimize(opened.payload.data());
  }
  state.counters["wire_bytes"] = static_cast<double>(wire.size());
  state.counters["peak_rss_MiB"] = peakResidentMiB();
}

BENCHMARK(verifyChain)->Arg(0)->Arg(16)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(bareSignatureChecks)->Arg(0)->Arg(16)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sealPayload, clipboard, clipboardPayload(), SyncDomain::clipboard, 600)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeAndOpen, clipboard, clipboardPayload(), SyncDomain::clipboard, 600)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sealPayload, learning, learningPayload(), SyncDomain::learning, 604'800)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeAndOpen, learning, learningPayload(), SyncDomain::learning, 604'800)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
