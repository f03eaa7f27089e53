// Sealing and opening a full recency archive (10,000 words with day cells
// spread over the 90-day window, close to the 2 MiB limit), beside the
// recency model's own merge of that archive into an empty model, which both
// of them include.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "kit/identity/pairing/group_setup.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/recency/recent_learning_archive.h"
#include "kit/learning/recency/recent_learning_model.h"
#include "kit/learningsync/recent_learning_envelope.h"
#include "testing/identity_fixtures.h"
#include "testing/learning_fixtures.h"

namespace quillix {
namespace {

const RecentLearningPolicy policy(20'000, 90);
constexpr std::uint64_t now = 20'000ull * 86'400 + 3'600;

Bytes encodedArchive(const std::vector<std::size_t>& cellsOfWord) {
  const auto& profile = LearningCapacityProfiles::expanded10000();
  std::vector<RecentLearningEntry> entries;
  entries.reserve(cellsOfWord.size());
  for (std::size_t i = 0; i < cellsOfWord.size(); ++i) {
    RecentLearningEntry entry;
    entry.word.reading = testing::readingOf(i);
    entry.word.text = testing::textOf(i);
    entry.word.counts["mac"] = cellsOfWord[i] + 1;
    for (std::size_t k = 0; k < cellsOfWord[i]; ++k) {
      const auto back = static_cast<std::int64_t>((i + k * 31) % 90);
      entry.buckets.push_back({policy.referenceDay() - back, {{"mac", 1}}});
    }
    std::sort(entry.buckets.begin(), entry.buckets.end(),
              [](const RecentLearningBucket& x, const RecentLearningBucket& y) { return x.day < y.day; });
    entries.push_back(std::move(entry));
  }
  return RecentLearningArchive(std::move(entries), std::nullopt, profile).encoded();
}

// Every word has a cell; more cells go to words in turn while the archive
// stays below the model's byte limit.
Bytes fullArchive() {
  const auto rows = static_cast<std::size_t>(LearningCapacityProfiles::expanded10000().recentTermRows());
  std::vector<std::size_t> cells(rows, 1);
  Bytes archive = encodedArchive(cells);
  for (std::size_t next = 0;; next = (next + 500) % rows) {
    std::vector<std::size_t> more = cells;
    for (std::size_t i = next; i < next + 500; ++i) more[i] += 1;
    Bytes grown = encodedArchive(more);
    if (grown.size() > static_cast<std::size_t>(RecentLearningModel::byteLimit)) return archive;
    cells = std::move(more);
    archive = std::move(grown);
  }
}

struct Group {
  DeviceIdentity identity = testing::fixedIdentity(1);
  GroupSetup setup = GroupSetup::create(identity);
};

const Bytes& archive() {
  static const Bytes bytes = fullArchive();
  return bytes;
}

void mergeFullArchiveIntoEmptyModel(benchmark::State& state) {
  archive();
  for (auto _ : state) {
    RecentLearningModel model(LearningCapacityProfiles::expanded10000());
    model.merge(archive(), policy);
    benchmark::DoNotOptimize(model.entries().size());
  }
  state.counters["archive_bytes"] = static_cast<double>(archive().size());
}

void sealFullArchive(benchmark::State& state) {
  const Group group;
  archive();
  for (auto _ : state) {
    const auto envelope = RecentLearningEnvelope::seal(archive(), group.setup, group.identity, now, policy);
    benchmark::DoNotOptimize(envelope.sealed.data());
  }
}

void openFullArchive(benchmark::State& state) {
  const Group group;
  const auto envelope = RecentLearningEnvelope::seal(archive(), group.setup, group.identity, now, policy);
  for (auto _ : state) {
    const Bytes opened = envelope.open(group.setup, now, policy);
    benchmark::DoNotOptimize(opened.data());
  }
}

BENCHMARK(mergeFullArchiveIntoEmptyModel)->Unit(benchmark::kMillisecond)->MinTime(2)->Repetitions(3);
BENCHMARK(sealFullArchive)->Unit(benchmark::kMillisecond)->MinTime(2)->Repetitions(3);
BENCHMARK(openFullArchive)->Unit(benchmark::kMillisecond)->MinTime(2)->Repetitions(3);

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
