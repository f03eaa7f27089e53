// Cloud learning at the profile's limits. The replica: staging a page of 8
// upserts into 10,000 terms, hash included; writing and reading back a
// replica of 10,000 three-syllable terms and 8,192 events (the encoded size
// is the "bytes" counter), and each of the two alone. The components: the
// digest of 10,000 records; writing and reading back a migration state of
// one producer with 10,000 accepted and 10,000 represented records beside a
// replica of 10,000 terms; the scores of 10,000 local entries against
// 10,000 shared weights.
#include <benchmark/benchmark.h>

#include <array>

#include "kit/cloud/components/cloud_learning_component_migration.h"
#include "kit/cloud/components/cloud_learning_components.h"
#include "kit/cloud/components/cloud_learning_rank_projection.h"
#include "kit/cloud/replica/cloud_learning_replica.h"
#include "testing/cloud_learning_policy.h"
#include "testing/cloud_learning_replica_fixtures.h"

namespace quillix {
namespace {

using quillix::testing::bundlePolicy;
using quillix::testing::PageOf;

// Syllables of everyday words, about as long as pinyin's on average.
constexpr std::array<const char*, 24> kSyllables = {"de", "shi", "yi",  "bu",  "le",   "zai", "ren", "you",
                                                    "wo", "ta",  "zhe", "ge",  "men",  "lai", "da",  "wei",
                                                    "he", "guo", "di",  "dao", "shuo", "hao", "xue", "zhong"};

std::string readingOf(std::size_t n) {
  return std::string(kSyllables[n % 24]) + " " + kSyllables[n / 24 % 24] + " " + kSyllables[n / 576 % 24];
}

// Three standard characters of the bundle's list.
std::string textOf(std::size_t n) {
  static const std::vector<std::string> characters = [] {
    std::vector<std::string> lines;
    const std::string list = quillix::testing::bundleStandardList();
    std::size_t start = 0;
    for (std::size_t end = list.find('\n'); end != std::string::npos; end = list.find('\n', start)) {
      lines.push_back(list.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }();
  return characters[n % 8105] + characters[(n * 7 + 1) % 8105] + characters[(n * 13 + 2) % 8105];
}

CloudLearningTerm termOf(std::size_t n, std::int64_t weight) {
  return quillix::testing::sharedTerm(readingOf(n), textOf(n), 1 + n % 5, weight);
}

CloudLearningReplica fullModel() {
  CloudLearningReplica replica = quillix::testing::emptyReplica();
  PageOf page;
  for (std::size_t n = 0; n < 10'000; ++n) page.upserts.push_back(termOf(n, std::int64_t(n % 200'000)));
  replica.stage(page.after(replica), bundlePolicy());
  return replica;
}

void stageEightUpserts(benchmark::State& state) {
  CloudLearningReplica replica = fullModel();
  std::size_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PageOf page;
    for (std::size_t i = 0; i < 8; ++i) page.upserts.push_back(termOf((round * 8 + i) % 10'000, std::int64_t(round)));
    const CloudLearningDelta delta = page.after(replica);
    ++round;
    state.ResumeTiming();
    replica.stage(delta, bundlePolicy());
  }
  state.counters["terms"] = double(replica.terms().size());
}
BENCHMARK(stageEightUpserts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// 10,000 terms and 8,192 events, the most a replica holds.
CloudLearningReplica fullReplica() {
  CloudLearningReplica replica = fullModel();
  for (std::size_t n = 0; n < CloudLearningReplica::kMostObservations; ++n) {
    replica.record(CloudLearningAction::confirm, readingOf(n), textOf(n), CloudLearningLayout::pinyin26,
                   1'800'000'000 + n, std::int64_t(1 + n % 64), bundlePolicy());
  }
  return replica;
}

// Writes a state and reads it back on each round; its size is the "bytes" counter.
template <typename State, typename Write, typename Read>
void writeAndReadBack(benchmark::State& state, const State& value, Write write, Read read) {
  std::size_t size = 0;
  for (auto _ : state) {
    const Bytes encoded = write(value);
    size = encoded.size();
    benchmark::DoNotOptimize(read(encoded));
  }
  state.counters["bytes"] = double(size);
}

void persistAndRestore(benchmark::State& state) {
  writeAndReadBack(
      state, fullReplica(), [](const auto& replica) { return replica.persistedData(); },
      [](const Bytes& bytes) { return CloudLearningReplica::restore(bytes); });
}
BENCHMARK(persistAndRestore)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void persistOnly(benchmark::State& state) {
  const CloudLearningReplica replica = fullReplica();
  for (auto _ : state) benchmark::DoNotOptimize(replica.persistedData());
}
BENCHMARK(persistOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void restoreOnly(benchmark::State& state) {
  const Bytes encoded = fullReplica().persistedData();
  for (auto _ : state) benchmark::DoNotOptimize(CloudLearningReplica::restore(encoded));
}
BENCHMARK(restoreOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

const encoding::Uuid kProducer = encoding::Uuid::parse("ABCDEF01-0000-4000-8000-000000000001");

// Words of two and three syllables, counted by the producer.
std::vector<LearningEntry> producerRecords() {
  std::vector<LearningEntry> records;
  for (std::size_t n = 0; n < 10'000; ++n) {
    LearningEntry entry;
    entry.reading = n % 2 == 0 ? readingOf(n) : readingOf(n).substr(0, readingOf(n).rfind(' '));
    entry.text = textOf(n);
    entry.counts[kProducer.text()] = 1 + n % 50;
    records.push_back(std::move(entry));
  }
  return records;
}

void digestOf10000Records(benchmark::State& state) {
  const std::vector<LearningEntry> records = producerRecords();
  for (auto _ : state) benchmark::DoNotOptimize(CloudLearningComponents::digest(kProducer, records));
}
BENCHMARK(digestOf10000Records)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One full producer, accepted and represented, beside a full model.
CloudLearningComponentMigration fullMigration() {
  CloudLearningComponentMigration migration(fullModel());
  const std::vector<LearningEntry> records = producerRecords();
  std::uint64_t revision = 0;
  while (const auto next = migration.prepare(kProducer, records)) {
    std::vector<LearningEntry> held = next->records;
    for (const auto& [id, record] : migration.producers().at(kProducer.text()).accepted) held.push_back(record);
    migration.receive({next->publicationID, kProducer, ++revision, next->generation, next->consentVersion,
                       std::int64_t(next->records.size()), CloudLearningComponents::digest(kProducer, held)});
  }
  PageOf page;
  page.producers = std::vector<CloudLearningProducerWatermark>{
      {kProducer, revision, migration.producers().at(kProducer.text()).receipt->componentDigest}};
  migration.stage(page.after(migration.model()), bundlePolicy());
  return migration;
}

void migrationDataAndRestore(benchmark::State& state) {
  const CloudLearningComponentMigration migration = fullMigration();
  const auto& producer = migration.producers().at(kProducer.text());
  writeAndReadBack(
      state, migration, [](const auto& held) { return held.data(); },
      [](const Bytes& bytes) { return CloudLearningComponentMigration::restore(bytes); });
  state.counters["accepted"] = double(producer.accepted.size());
  state.counters["represented"] = double(producer.represented.size());
}
BENCHMARK(migrationDataAndRestore)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void scoresOf10000Entries(benchmark::State& state) {
  const CloudLearningRankProjection projection{CloudLearningComponentMigration(fullModel())};
  std::map<encoding::Uuid, std::vector<LearningEntry>> current;
  for (std::size_t n = 0; n < 10'000; ++n) {
    LearningEntry entry;
    entry.reading = readingOf(n);
    entry.text = textOf(n);
    entry.generation = 1 + n % 5;
    entry.counts[kProducer.text()] = 1 + n % 50;
    current[kProducer].push_back(std::move(entry));
  }
  for (auto _ : state) benchmark::DoNotOptimize(projection.scores(current));
  state.counters["weights"] = double(projection.weights().size());
}
BENCHMARK(scoresOf10000Entries)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
