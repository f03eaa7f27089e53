// The archive queue on this machine's disk, with its full sync: capturing a
// 200-byte commit into an empty queue and into one holding 19,000 events of
// 1 KiB; making a batch of 128 events from that full queue.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "kit/archive/queue/activity_local_event_queue.h"
#include "testing/archive_queue_fixture.h"

namespace quillix {
namespace {

constexpr int storedEvents = 19'000;

struct BenchQueue {
  explicit BenchQueue(int events) : queue(place.open()), lease(queue->configure(testing::collectingSettings())) {
    if (events > 0) fill(events);
  }

  // Written in one transaction of a plain connection: 19,000 captures one by
  // one would spend minutes on their syncs before the measurement begins.
  void fill(int events) {
    const auto installation = queue->status().installationID;
    testing::RawQueueFile raw(place.file);
    raw.run("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(raw.get(),
                       "INSERT INTO activity_events(event_id,seq,provider,generation,payload) VALUES(?,?,?,?,?)", -1,
                       &insert, nullptr);
    const std::string generation = lease.generation.text();
    for (int n = 1; n <= events; ++n) {
      const ActivityEvent event(testing::archiveDraft(std::string(560, 'k')), place.group, place.device, installation,
                                static_cast<std::uint64_t>(n), lease.configuration.consentVersion);
      const auto id = event.eventID().text();
      const auto payload = event.encoded();
      sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 2, n);
      sqlite3_bind_text(insert, 3, "ime.commit.v1", -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 4, generation.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_blob(insert, 5, payload.data(), static_cast<int>(payload.size()), SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    raw.run("UPDATE activity_meta SET value='" + std::to_string(events) + "' WHERE key='sequence'");
    raw.run("COMMIT");
  }

  testing::ArchiveQueuePlace place;
  std::unique_ptr<ActivityLocalEventQueue> queue;
  ActivityAuthorizationLease lease;
};

void captureCommit(benchmark::State& state) {
  BenchQueue bench(static_cast<int>(state.range(0)));
  const auto draft = testing::archiveDraft(std::string(200, 'c'));
  for (auto _ : state) benchmark::DoNotOptimize(bench.queue->capture(draft, ActivityFieldSafety::safe, bench.lease));
}
BENCHMARK(captureCommit)->Arg(0)->Arg(storedEvents)->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(3);

void batchOf128(benchmark::State& state) {
  BenchQueue bench(storedEvents);
  testing::RawQueueFile raw(bench.place.file);
  for (auto _ : state) {
    auto batch = bench.queue->nextBatch(bench.lease, 1'800'000'000, 128);
    state.PauseTiming();
    if (!batch || batch->events.size() != 128) state.SkipWithError("no full batch");
    raw.run("UPDATE activity_events SET batch_id=NULL WHERE batch_id IS NOT NULL");
    state.ResumeTiming();
  }
}
BENCHMARK(batchOf128)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(3);

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
