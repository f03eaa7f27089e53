// One relay sync pass without rotation that pulls 2 clipboard events and
// pushes 8, against the fake relay on loopback, with real replicas on disk.

#include <benchmark/benchmark.h>

#include <string>

#include "kit/relay/relay_sync_pass.h"
#include "testing/identity_fixtures.h"
#include "testing/relay_group_devices.h"

namespace quillix {
namespace {

void passPulling2Pushing8(benchmark::State& state) {
  testing::RelayGroupDevices devices;
  const auto now = testing::RelayGroupDevices::kNow;
  const SyncConsent both{true, true};
  unsigned event = 0x10000;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 2; ++i) {
      const unsigned n = event++;
      devices.replicaB.enqueue(bytesOf("from b " + std::to_string(n)), SyncDomain::clipboard, devices.id, true, now,
                               testing::uuidOf(n));
    }
    RelaySyncPass::run(devices.id, devices.replicaB, *devices.b.vault, devices.client, both, now);
    for (int i = 0; i < 8; ++i) {
      const unsigned n = event++;
      devices.replicaA.enqueue(bytesOf("from a " + std::to_string(n)), SyncDomain::clipboard, devices.id, true, now,
                               testing::uuidOf(n));
    }
    state.ResumeTiming();
    const auto result = RelaySyncPass::run(devices.id, devices.replicaA, *devices.a.vault, devices.client, both, now);
    if (result.received != 2 || result.submitted != 8) state.SkipWithError("the pass moved other counts");
  }
}
BENCHMARK(passPulling2Pushing8)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
