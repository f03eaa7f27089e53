// The replica store on this machine's disk: receiving one clipboard event
// into a group with a history of 16 statements, with the group's learning
// empty or holding 10,000 entries; queueing a clipboard event; handing out a
// batch from a full outbox.
#include <benchmark/benchmark.h>

#include <optional>

#include "kit/identity/replica/secure_replica_store.h"
#include "kit/identity/replica/stored_group.h"
#include "testing/learning_fixtures.h"
#include "testing/replica_fixtures.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

constexpr std::uint64_t now = 1'800'000'000;

// Devices A and B in one group whose statement has 16 predecessors.
struct Group {
  explicit Group(std::size_t learningEntries) {
    GroupSetup setup = GroupSetup::create(a.identity);
    const std::vector<GroupMember> both{GroupMember(a.identity, DevicePermissions::all),
                                        GroupMember(b.identity, DevicePermissions::all)};
    for (int i = 0; i < 16; ++i) setup = setup.changingMembers(both, a.identity);
    id = setup.membership().anchor().group;
    replicaA.emplace(a.directory, a.vault);
    replicaB.emplace(b.directory, b.vault);
    replicaA->initializeGroup(setup);
    replicaB->initializeGroup(setup);
    if (learningEntries > 0) fillLearning(learningEntries);
  }

  // Gives B's record a learning model of `count` entries.
  void fillLearning(std::size_t count) {
    LearningModel model(LearningCapacityProfiles::expanded10000());
    for (std::size_t n = 0; n < count; ++n) model.record(testing::readingOf(n), testing::textOf(n), "device-a");
    auto record = b.storedGroup(id);
    record.learning = std::move(model);
    b.replaceGroup(record, id);
  }

  Bytes nextWire() {
    const auto event = encoding::Uuid::random();
    const auto envelope = replicaA->enqueue(bytesOf("剪贴板的一段文字"), SyncDomain::clipboard, id, true, now, event);
    replicaA->acknowledgeSent(event);
    return envelope.encoded();
  }

  testing::TemporaryHome home;
  testing::ReplicaDevice a{home.root(), "device-a"};
  testing::ReplicaDevice b{home.root(), "device-b"};
  std::optional<SecureReplicaStore> replicaA;
  std::optional<SecureReplicaStore> replicaB;
  encoding::Uuid id;
};

void receiveClipboard(benchmark::State& state) {
  Group group(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    const Bytes wire = group.nextWire();
    state.ResumeTiming();
    benchmark::DoNotOptimize(group.replicaB->receive(wire, now, true));
  }
}
BENCHMARK(receiveClipboard)->Arg(0)->Arg(10'000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void enqueueClipboard(benchmark::State& state) {
  Group group(0);
  for (auto _ : state) {
    const auto event = encoding::Uuid::random();
    benchmark::DoNotOptimize(
        group.replicaA->enqueue(bytesOf("剪贴板的一段文字"), SyncDomain::clipboard, group.id, true, now, event));
    state.PauseTiming();
    group.replicaA->acknowledgeSent(event);
    state.ResumeTiming();
  }
}
BENCHMARK(enqueueClipboard)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void pendingFromAFullOutbox(benchmark::State& state) {
  Group group(0);
  for (int i = 0; i < 256; ++i) {
    group.replicaA->enqueue(bytesOf("x"), SyncDomain::clipboard, group.id, true, now, encoding::Uuid::random());
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(group.replicaA->pendingMessages(group.id, {SyncDomain::clipboard}, now));
  }
}
BENCHMARK(pendingFromAFullOutbox)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
