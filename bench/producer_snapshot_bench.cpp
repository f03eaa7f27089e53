// The producer snapshots at full size: publishing 10,000 unchanged words over
// the stored file of the same words (nothing is written), and reading a
// folder of eight full snapshots.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/coordination/cloud/apple_cloud_producer_snapshot.h"
#include "app/coordination/local_learning_coordinator.h"
#include "testing/learning_fixtures.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

// A full producer's words, each counted for it, every tenth pinned.
std::vector<LearningEntry> fullWords(const encoding::Uuid& producer) {
  std::vector<LearningEntry> words;
  for (std::size_t i = 0; i < 10'000; ++i) {
    LearningEntry entry;
    entry.reading = testing::readingOf(i);
    entry.text = testing::textOf(i);
    entry.generation = i % 3;
    entry.counts = {{producer.text(), 3 + i % 7}};
    if (i % 10 == 0) {
      entry.pinned = true;
      entry.pinVersion = {i + 1, "mac"};
    }
    words.push_back(std::move(entry));
  }
  return words;
}

void publishUnchangedFullSnapshot(benchmark::State& state) {
  testing::TemporaryHome home;
  const auto shared = LocalLearningCoordinator::sharedDirectory().value();
  const encoding::Uuid producer = encoding::Uuid::random();
  const std::vector<LearningEntry> words = fullWords(producer);
  AppleCloudProducerSnapshot::publish(words, producer, shared, false);
  for (auto _ : state) {
    auto written = AppleCloudProducerSnapshot::publish(words, producer, shared, false);
    if (written) state.SkipWithError("an unchanged publication wrote");
    benchmark::DoNotOptimize(written);
  }
}

void readEightFullSnapshots(benchmark::State& state) {
  testing::TemporaryHome home;
  const auto shared = LocalLearningCoordinator::sharedDirectory().value();
  for (int i = 0; i < 8; ++i) {
    const encoding::Uuid producer = encoding::Uuid::random();
    AppleCloudProducerSnapshot::publish(fullWords(producer), producer, shared, false);
  }
  for (auto _ : state) {
    auto snapshots = AppleCloudProducerSnapshot::read(shared);
    benchmark::DoNotOptimize(snapshots.data());
  }
}

BENCHMARK(publishUnchangedFullSnapshot)->Unit(benchmark::kMillisecond)->Repetitions(10);
BENCHMARK(readEightFullSnapshots)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
