// Live clipboard: opening the largest batch answer, queueing the largest
// text into a state near its limits, and one poll cycle on a small state;
// beside them the atomic write of files of those states' sizes, which is the
// share of flushing to disk.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kit/clipboard/state/clipboard_live_answer.h"
#include "kit/clipboard/state/clipboard_live_store.h"
#include "platform/files/file_io.h"
#include "testing/clipboard_live_store_fixture.h"

namespace quillix {
namespace {

using testing::liveNow;
using testing::uuidOf;

constexpr std::string_view scope = "clipboard-scope";

// The grant of device 2 in a group whose clipboard members are devices 1 to `members`.
ClipboardLiveConfiguration grantOf(const testing::LiveClipboardGroup& self, std::size_t members) {
  return ClipboardLiveConfiguration(std::string(scope), Url::parse("https://clipboard.example"), self.certificate(),
                                    self.delegateSeed(), self.memberKeys(members));
}

testing::LiveClipboardGroup memberOf(const testing::LiveClipboardGroup& group, unsigned device) {
  testing::LiveClipboardGroup member = group;
  member.sender = testing::fixedIdentity(device);
  member.delegate = crypto::Ed25519PrivateKey::generate();
  return member;
}

ClipboardLiveResponse::Item liveItem(const ClipboardLiveEnvelope& envelope, std::uint64_t cursor) {
  return {cursor, "live", bytesOf(json::write(envelope.toJson()))};
}

// 32 items of 65,536-byte texts, four from each of 8 senders.
void openLargestAnswer(benchmark::State& state) {
  const testing::LiveClipboardGroup group;
  const auto self = group.peer();
  const auto configuration = grantOf(self, 9);
  ClipboardLiveResponse response;
  unsigned event = 1;
  for (unsigned device : {1u, 3u, 4u, 5u, 6u, 7u, 8u, 9u}) {
    const auto sender = memberOf(group, device);
    for (int i = 0; i < 4; ++i, ++event) {
      response.items.push_back(
          liveItem(sender.seal(std::string(65'536, static_cast<char>('a' + i)), liveNow, std::nullopt, uuidOf(event)),
                   event));
    }
  }
  response.head = response.next = event - 1;
  for (auto _ : state) {
    const auto opened = openClipboardAnswer(response, configuration, 0, std::nullopt, liveNow);
    if (opened.clips.size() != 32) state.SkipWithError("an item was not opened");
    benchmark::DoNotOptimize(opened);
  }
}
BENCHMARK(openLargestAnswer)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// A state near its limits: 15 clips queued, 32 received within their bytes,
// 512 seen, 63 relay copies, 64 senders.
ClipboardLiveSnapshot stateNearItsLimits(const testing::LiveClipboardGroup& group) {
  ClipboardLiveSnapshot snapshot(grantOf(group, 64));
  for (unsigned n = 1; n <= 15; ++n) {
    snapshot.pending.emplace_back(ClipboardLiveEnvelope::seal(std::string(4'000, 'p'), group.senderKeys(),
                                                              group.certificate(), group.delegate, uuidOf(n),
                                                              liveNow));
  }
  for (unsigned n = 1; n <= 32; ++n) {
    snapshot.received.push_back({uuidOf(100 + n), group.receiver.device(), std::string(16'000, 'r'), liveNow + 600,
                                 std::nullopt});
  }
  for (unsigned n = 1; n <= 512; ++n) snapshot.seen["SENDER/" + uuidOf(1000 + n).text()] = liveNow + 600;
  for (unsigned n = 1; n <= 63; ++n) {
    snapshot.compat.push_back({uuidOf(200 + n), group.sender.device(), std::string(8'000, 'c'), liveNow + 600,
                               std::nullopt});
  }
  return snapshot;
}

void enqueueLargestTextNearTheLimits(benchmark::State& state) {
  testing::LiveStoreFixture fixture;
  fixture.placeState(stateNearItsLimits(fixture.group));
  const Bytes placed = files::read(fixture.stateFile(), SIZE_MAX);
  const std::string text(65'536, 'x');
  std::int64_t version = 1;
  for (auto _ : state) {
    state.PauseTiming();
    files::writeAtomically(fixture.stateFile(), placed);
    state.ResumeTiming();
    benchmark::DoNotOptimize(fixture.store.enqueue(text, scope, version++, liveNow));
  }
  state.counters["file_bytes"] = static_cast<double>(placed.size());
}
BENCHMARK(enqueueLargestTextNearTheLimits)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Claim, apply of a one-item answer, release, on a state of a few small clips.
void pollCycleOnASmallState(benchmark::State& state) {
  testing::LiveStoreFixture fixture;
  const auto& store = fixture.store;
  ClipboardLiveSnapshot small(fixture.group.configuration());
  small.cursor = 10;
  for (unsigned n = 1; n <= 3; ++n) {
    small.received.push_back({uuidOf(n), fixture.group.receiver.device(), "small clip", liveNow + 600, std::nullopt});
    small.seen[fixture.group.receiver.device().text() + "/" + uuidOf(n).text()] = liveNow + 600;
  }
  fixture.placeState(small);
  const auto peer = fixture.group.peer();
  const auto envelope = peer.seal("a new clip", liveNow, std::nullopt, uuidOf(50));
  std::uint64_t cursor = 10;
  for (auto _ : state) {
    const auto request = store.claim(scope, liveNow).value();
    ClipboardLiveResponse response;
    response.items.push_back(liveItem(envelope, ++cursor));
    response.head = response.next = cursor;
    store.apply(response, request, std::nullopt, liveNow);
    store.release(*request.lease, scope);
  }
  state.counters["file_bytes"] = static_cast<double>(files::read(fixture.stateFile(), SIZE_MAX).size());
}
BENCHMARK(pollCycleOnASmallState)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The atomic replacement alone (temporary file, flush, rename, folder flush).
void writeAtomically(benchmark::State& state) {
  testing::TemporaryHome home;
  const Bytes content(static_cast<std::size_t>(state.range(0)), 0x5A);
  for (auto _ : state) files::writeAtomically(home.root() / "clipboard-live-state-v1.enc", content);
}
BENCHMARK(writeAtomically)->Arg(2'000)->Arg(1'300'000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
