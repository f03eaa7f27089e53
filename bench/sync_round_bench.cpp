// One synchronisation round with unchanged learning and no events, against
// the fake relay on loopback, with the real replica store on disk: an empty
// group, then a full "expanded-10000" model in the shared learning file and a
// personal lexicon with as many of 4,000 records as its byte limit holds. The parts of the round are measured
// beside it: the export of the learning, the relay pass and the apply alone.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include "app/sync/session/device_sync_session.h"
#include "kit/learning/archive/learning_archive.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/model/learning_model.h"
#include "kit/learning/publication/shared_learning_snapshot.h"
#include "kit/learning/publication/snapshot_publisher.h"
#include "kit/lexicon/personal/personal_lexicon_store.h"
#include "kit/relay/relay_sync_pass.h"
#include "platform/crypto/sha256.h"
#include "platform/failure.h"
#include "platform/files/file_io.h"
#include "platform/paths/paths.h"
#include "testing/learning_fixtures.h"
#include "testing/sync_session_fixture.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;

// A trigger of letters only, distinct for every `n`.
std::string letters(std::size_t n) {
  std::string out;
  do {
    out += static_cast<char>('a' + n % 26);
    n /= 26;
  } while (n > 0);
  return out;
}

struct Round final : testing::SyncSessionTest {
  explicit Round(bool full) {
    fs::create_directories(paths::sharedFolder());
    if (full) fill();
    joinGroup();
    session = std::make_unique<sync::DeviceSyncSession>(sync::DeviceSyncSession::Services{
        &clock, defaults::Defaults::appGroup(), defaults::Defaults::standard(), live});
    // The first round publishes; the measured ones find nothing new.
    session->synchronize();
    session->synchronize();
  }
  void TestBody() override {}

  void fill() {
    LearningModel model(LearningCapacityProfiles::expanded10000());
    for (std::int64_t i = 0; i < model.capacityProfile().termRows(); ++i) {
      const auto n = static_cast<std::size_t>(i);
      model.record(testing::readingOf(n), testing::textOf(n), "mac");
    }
    files::writeAtomically(paths::sharedFolder() / SharedLearningSnapshot::fileName, model.exported());
    PersonalLexiconSync records;
    const auto replica = encoding::Uuid::random();
    // As many of the 4,000 records as the record set's byte limit holds.
    for (std::size_t i = 0; i < PersonalLexiconSync::maximumRecords; ++i) {
      const PersonalLexiconEntry entry{encoding::Uuid::random(), PersonalLexiconEntry::Kind::phrase,
                                       "短语" + std::to_string(i), "dy" + letters(i)};
      try {
        records.change(entry, i >= PersonalLexicon::maximumEntries, replica);
      } catch (const Failure<InputDataError>&) {
        break;
      }
    }
    // The stored lexicon, entries and records together, has its own byte limit.
    for (;;) {
      try {
        lexicon.mergeSynchronized(records);
        break;
      } catch (const Failure<InputDataError>&) {
        for (int i = 0; i < 50 && !records.records.empty(); ++i) records.records.erase(std::prev(records.records.end()));
      }
    }
    personalRecords = records.records.size();
  }

  PersonalLexiconStore lexicon{paths::storageFolder()};
  std::size_t personalRecords = 0;
};

void unchangedRound(benchmark::State& state) {
  Round round(state.range(0) != 0);
  for (auto _ : state) {
    const auto result = round.session->synchronize();
    if (result.submitted != 0 || result.received != 0) state.SkipWithError("the round moved events");
  }
  state.counters["personalRecords"] = static_cast<double>(round.personalRecords);
}
BENCHMARK(unchangedRound)->ArgName("full")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The round's export: the store's group learning, the shared file and the
// personal records merged into one model, exported and hashed.
void exportOfTheRound(benchmark::State& state) {
  Round round(state.range(0) != 0);
  SecureReplicaStore store(round.base / "Database", round.sessionVault());
  const SharedLearningSnapshot shared(paths::sharedFolder());
  // Read once before, as the store of every round after the first has.
  store.learningArchive(round.id);
  for (auto _ : state) {
    LearningModel model(LearningCapacityProfiles::expanded10000());
    model.merge(store.learningArchive(round.id));
    if (const auto published = shared.read()) model.merge(*published);
    model.mergePersonalLexicon(round.lexicon.syncSnapshot());
    benchmark::DoNotOptimize(crypto::sha256(model.exported()));
  }
}
BENCHMARK(exportOfTheRound)->ArgName("full")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The relay's part: the pass alone, nothing to pull or push.
void relayPassOfTheRound(benchmark::State& state) {
  Round round(state.range(0) != 0);
  auto vault = round.sessionVault();
  SecureReplicaStore store(round.base / "Database", vault);
  for (auto _ : state) {
    RelaySyncPass::run(round.id, store, *vault, round.client, SyncConsent{true, true}, round.kNow);
  }
}
BENCHMARK(relayPassOfTheRound)->ArgName("full")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The round's apply: the store's group learning decoded, its personal
// records merged into the lexicon and the archive published to the shared file.
void applyOfTheRound(benchmark::State& state) {
  Round round(state.range(0) != 0);
  SecureReplicaStore store(round.base / "Database", round.sessionVault());
  const SharedLearningSnapshot shared(paths::sharedFolder());
  store.learningArchive(round.id);
  for (auto _ : state) {
    const Bytes bytes = store.learningArchive(round.id);
    const LearningArchive archive = LearningArchive::decode(bytes);
    if (archive.personalLexicon) {
      benchmark::DoNotOptimize(round.lexicon.load());
      round.lexicon.mergeSynchronized(*archive.personalLexicon);
    }
    shared.publish(bytes, SnapshotPublisher::containingApp());
  }
}
BENCHMARK(applyOfTheRound)->ArgName("full")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
