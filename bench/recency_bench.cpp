// Full "expanded-10000" recency models: 10,000 words, 40,000 day cells
// inside the window, eight replicas.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "kit/learning/recency/recent_learning_archive.h"
#include "kit/learning/recency/recent_learning_model.h"
#include "testing/learning_fixtures.h"

namespace quillix {
namespace {

const RecentLearningPolicy policy(20'000, 30);
constexpr std::size_t replicaCount = 8;
constexpr std::size_t datedWords = 1'000;  // 8 replicas on 5 days each: 40,000 cells
constexpr std::int64_t daysPerWord = 5;

std::string replicaOf(std::size_t n) { return "r" + std::to_string(n % replicaCount); }
std::int64_t dayOf(std::size_t word, std::int64_t k) {
  return policy.referenceDay() - static_cast<std::int64_t>((word + static_cast<std::size_t>(k) * 6) % 30);
}

// The cells are few words used on every replica, so that the archive stays
// within its byte limit; the other words carry one undated count.
Bytes fullArchive(std::uint64_t uses) {
  const auto& profile = LearningCapacityProfiles::expanded10000();
  std::vector<RecentLearningEntry> entries;
  const auto rows = static_cast<std::size_t>(profile.recentTermRows());
  entries.reserve(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    RecentLearningEntry entry;
    entry.word.reading = testing::readingOf(i);
    entry.word.text = testing::textOf(i);
    if (i < datedWords) {
      for (std::size_t r = 0; r < replicaCount; ++r) entry.word.counts[replicaOf(r)] = daysPerWord * uses + i % 7;
      for (std::int64_t k = 0; k < daysPerWord; ++k) {
        RecentLearningBucket bucket{dayOf(i, k), {}};
        for (std::size_t r = 0; r < replicaCount; ++r) bucket.counts[replicaOf(r)] = uses;
        entry.buckets.push_back(std::move(bucket));
      }
    } else {
      entry.word.counts[replicaOf(i)] = uses + i % 7;
    }
    entries.push_back(std::move(entry));
  }
  return RecentLearningArchive(std::move(entries), std::nullopt, profile).encoded();
}

double peakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void restoreFullArchive(benchmark::State& state) {
  const Bytes archive = fullArchive(1);
  for (auto _ : state) {
    RecentLearningModel model(archive, policy);
    benchmark::DoNotOptimize(model.entries().size());
  }
  state.counters["archive_bytes"] = static_cast<double>(archive.size());
  state.counters["peak_rss_MiB"] = peakResidentMiB();
}

void mergeFullArchiveIntoFullModel(benchmark::State& state) {
  const RecentLearningModel mac(fullArchive(1), policy);
  const Bytes phone = fullArchive(2);
  for (auto _ : state) {
    RecentLearningModel merged = mac;
    merged.merge(phone, policy);
    benchmark::DoNotOptimize(merged.entries().size());
  }
  state.counters["peak_rss_MiB"] = peakResidentMiB();
}

void recordDeltaBatchIntoFullModel(benchmark::State& state) {
  const RecentLearningModel full(fullArchive(1), policy);
  std::vector<RecentLearningDelta> batch;
  for (std::size_t i = 0; i < static_cast<std::size_t>(state.range(0)); ++i) {
    // Half of them grow a day cell of a dated word, half an undated word.
    const std::size_t word = i % 2 == 0 ? i / 2 % datedWords : datedWords + i;
    batch.push_back({testing::readingOf(word), testing::textOf(word), replicaOf(word), 1,
                     word < datedWords ? std::optional(dayOf(word, 0)) : std::nullopt});
  }
  for (auto _ : state) {
    RecentLearningModel model = full;
    model.recordLocalDeltas(batch, policy);
    benchmark::DoNotOptimize(model.entries().size());
  }
  state.counters["peak_rss_MiB"] = peakResidentMiB();
}

void scoreEveryWord(benchmark::State& state) {
  const RecentLearningModel full(fullArchive(1), policy);
  std::vector<std::string> ids;
  for (const auto& [key, entry] : full.entries()) ids.push_back(entry.id());
  for (auto _ : state) {
    double total = 0;
    for (const auto& id : ids) total += full.score(id, policy)->total();
    benchmark::DoNotOptimize(total);
  }
  state.counters["peak_rss_MiB"] = peakResidentMiB();
}

BENCHMARK(restoreFullArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(mergeFullArchiveIntoFullModel)->Unit(benchmark::kMillisecond);
BENCHMARK(recordDeltaBatchIntoFullModel)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(scoreEveryWord)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
