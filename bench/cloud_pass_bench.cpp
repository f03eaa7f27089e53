// The cloud learning pass's costs. One WRITE of a migration state just under
// its 12 MiB limit (encoding, atomic replacement and flush to disk; the
// "bytes" counter is its size). One switch-on of cloud learning whose pass
// starts from such a state, held by the fake service on a loopback server
// as well, and publishes 40 components (8 producers of 640 changed records,
// 128 a publication); each publication writes the state twice.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/cloud/components/cloud_learning_component_migration.h"
#include "kit/cloud/components/cloud_learning_components.h"
#include "kit/cloud/replica/cloud_learning_replica.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "platform/files/file_io.h"
#include "testing/cloud_learning_replica_fixtures.h"
#include "testing/cloud_session_fixture.h"
#include "testing/learning_fixtures.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using Migration = CloudLearningComponentMigration;

encoding::Uuid producerOf(unsigned n) { return testing::uuidOf(0xE00 + n); }

std::vector<LearningEntry> recordsOf(const encoding::Uuid& producer, std::size_t count, std::uint64_t each) {
  std::vector<LearningEntry> records;
  for (std::size_t n = 0; n < count; ++n) {
    LearningEntry entry;
    entry.reading = testing::readingOf(n);
    entry.text = testing::textOf(n);
    entry.counts[producer.text()] = each + n % 7;
    records.push_back(std::move(entry));
  }
  return records;
}

// Every publication of the producer accepted as sent.
void acceptAll(Migration& migration, const encoding::Uuid& producer, const std::vector<LearningEntry>& records) {
  std::uint64_t revision = 0;
  while (const auto next = migration.prepare(producer, records)) {
    std::vector<LearningEntry> held = next->records;
    for (const auto& [id, record] : migration.producers().at(producer.text()).accepted) held.push_back(record);
    migration.receive({next->publicationID, producer, ++revision, next->generation, next->consentVersion,
                       std::int64_t(next->records.size()), CloudLearningComponents::digest(producer, held)});
  }
}

// As many producers as a state may hold, each with as many accepted records
// as a producer may have, while the state stays within its limit.
Migration nearlyFullState(CloudLearningReplica model) {
  const auto& profile = LearningCapacityProfiles::expanded10000();
  Migration migration{std::move(model)};
  for (unsigned p = 0; p < unsigned(profile.producersPerDevice()); ++p) {
    const encoding::Uuid producer = producerOf(p);
    Migration trial = migration;
    trial.bootstrap({false, producer, 0, CloudLearningComponents::digest(producer, {}), {}});
    acceptAll(trial, producer, recordsOf(producer, std::size_t(profile.producerTermRows()), p + 1));
    try {
      if (trial.data().size() > Migration::kLargestState) break;
    } catch (const std::exception&) {
      break;
    }
    migration = std::move(trial);
  }
  return migration;
}

void writeOfANearlyFullState(benchmark::State& state) {
  testing::TemporaryHome home;
  const Migration migration = nearlyFullState(testing::emptyReplica());
  const fs::path file = home.root() / "cloud-learning-components-v1.json";
  std::size_t size = 0;
  for (auto _ : state) {
    const Bytes encoded = migration.data();
    files::writeAtomically(file, encoded);
    size = encoded.size();
  }
  state.counters["bytes"] = double(size);
}
BENCHMARK(writeOfANearlyFullState)->Unit(benchmark::kMillisecond)->MinTime(3.0);

struct Pass final : testing::CloudSessionTest {
  // The state file and the service agree on every producer's accepted records.
  Pass() {
    joinCloud();
    const Migration migration = nearlyFullState(CloudLearningReplica(id, self->device(), installation, kGeneration, 1));
    files::writeAtomically(base / "cloud-learning-components-v1.json", migration.data());
    for (const auto& [key, held] : migration.producers()) {
      std::vector<LearningEntry> records;
      for (const auto& [entry, record] : held.accepted) records.push_back(record);
      cloud.seedComponent(id, encoding::Uuid::parse(key), held.receipt->producerRevision, records);
    }
    openCloud();
  }
  void TestBody() override {}

  // Every producer's counts moved on, so that each has 640 records to send.
  void changeEveryProducer(std::uint64_t round) {
    for (unsigned p = 0; p < 8; ++p) {
      const encoding::Uuid producer = producerOf(p);
      AppleCloudProducerSnapshot::publish(recordsOf(producer, 640, 10 * round + 8), producer, shared, false);
    }
  }
};

void passPublishingFortyComponents(benchmark::State& state) {
  Pass pass;
  std::uint64_t round = 0;
  std::size_t published = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pass.changeEveryProducer(++round);
    const std::size_t before = pass.cloud.calls().size();
    state.ResumeTiming();
    pass.session->enableCloudLearningMigration();
    state.PauseTiming();
    published = 0;
    const auto calls = pass.cloud.calls();
    for (std::size_t i = before; i < calls.size(); ++i) published += calls[i].operation == 6 ? 1 : 0;
    // A failed pass would time something else.
    if (pass.session->cloudPhase() == "迁移待重试") state.SkipWithError("the pass failed");
    state.ResumeTiming();
  }
  state.counters["publications"] = double(published);
  state.counters["stateBytes"] =
      double(fs::file_size(pass.base / "cloud-learning-components-v1.json"));
}
BENCHMARK(passPublishingFortyComponents)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
