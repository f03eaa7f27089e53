// Learning refresh over the eight watched files of a storage folder whose
// learning is at its "expanded-10000" size.
#include <benchmark/benchmark.h>

#include <string>

#include "full_learning_state.h"
#include "app/coordination/recency/apple_recency_bridge.h"
#include "app/coordination/refresh/learning_refresh_reader.h"
#include "app/coordination/recency/recency_coordinator.h"
#include "kit/learning/checkpoint/learning_import_journal.h"
#include "platform/encoding/base64.h"
#include "platform/files/file_io.h"
#include "platform/files/folders.h"
#include "platform/json/json_read.h"
#include "testing/manual_clock.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;

struct FullFolder {
  FullFolder() {
    const RecentLearningPolicy policy(19'675, 30);
    const RimeLearningCheckpoint checkpoint = bench::fullCheckpoint();
    const RecencyCoordinator recency = bench::fullRecency(checkpoint, policy);
    const LearningImportJournal journal(checkpoint);
    files::createPrivateFolder(base / "Shared");
    const json::Value runtime = {{"version", 2},
                                 {"journal", encoding::base64(journal.persistedData())},
                                 {"recency", recency.persisted().toJson()}};
    write("learning-runtime-v2.json", bytesOf(json::write(runtime)));
    write("learning-checkpoint-v1.json", checkpoint.persistedData());
    write("privacy-reset-generation-v1.txt", bytesOf("0E984725-C51C-4BF4-9960-E1C80E27ABA0"));
    write("Shared/learning-v1.json", checkpoint.model().exported());
    AppleRecencyBridge::State shared;
    shared.group = encoding::Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    shared.epoch = 4;
    shared.referenceDay = policy.referenceDay();
    shared.windowDays = policy.windowDays();
    shared.archive = recency.persisted().archive;
    shared.anchor = AppleRecencyBridge::Anchor{1'700'000'000.0, 10, clock.bootSession()};
    write("Shared/learning-recency-v2.json", bytesOf(json::write(shared.toJson())));
    write("Shared/cloud-learning-ranking-v1.json", Bytes(4'194'304, 'r'));
    write("Shared/privacy-reset-generation-v1.txt", bytesOf("0E984725-C51C-4BF4-9960-E1C80E27ABA0"));
    clock.setUptime(20);
  }

  void write(const std::string& name, const Bytes& bytes) {
    files::writeAtomically(base / name, bytes);
    totalBytes += bytes.size();
  }

  LearningRefreshRequest request() const {
    auto source = [&](const char* name, const char* file, std::int64_t maximum, bool runtime = false) {
      return LearningRefreshSource{name, base / file, maximum, runtime};
    };
    return {encoding::Uuid::random(), 1, 1, "bench",
            {source("runtime", "learning-runtime-v2.json", 12'582'912, true),
             source("legacy-local", "learning-checkpoint-v1.json", 8'388'608),
             source("local-reset", "privacy-reset-generation-v1.txt", 128),
             source("hidden-native-retry", "hidden-native-maintenance-v1.txt", 128),
             source("shared-v1", "Shared/learning-v1.json", 2'097'152),
             source("shared-v2", "Shared/learning-recency-v2.json", 3'145'728),
             source("cloud-ranking", "Shared/cloud-learning-ranking-v1.json", 4'194'304),
             source("shared-reset", "Shared/privacy-reset-generation-v1.txt", 128)}};
  }

  testing::TemporaryHome home;
  fs::path base = home.root() / "Quillix";
  testing::ManualClock clock;
  std::size_t totalBytes = 0;
};

void evaluateFullFolder(benchmark::State& state) {
  FullFolder folder;
  const LearningRefreshRequest request = folder.request();
  if (!LearningRefreshReader::evaluate(request, folder.clock).fingerprint) {
    state.SkipWithError("the full folder does not evaluate");
    return;
  }
  for (auto _ : state) {
    LearningRefreshPreparation preparation = LearningRefreshReader::evaluate(request, folder.clock);
    benchmark::DoNotOptimize(preparation.fingerprint);
  }
  state.counters["file_bytes"] = static_cast<double>(folder.totalBytes);
}

// The parts of one evaluation that decode rather than hash.
void restoreFullJournal(benchmark::State& state) {
  FullFolder folder;
  const json::Value runtime = json::parse(files::read(folder.base / "learning-runtime-v2.json", 12'582'912));
  const Bytes journal = json::read<Bytes>(runtime, "journal");
  for (auto _ : state) benchmark::DoNotOptimize(LearningImportJournal::restore(journal));
}

void restoreFullRecency(benchmark::State& state) {
  FullFolder folder;
  const json::Value runtime = json::parse(files::read(folder.base / "learning-runtime-v2.json", 12'582'912));
  const auto persisted = RecencyCoordinator::Persisted::fromJson(runtime["recency"]);
  for (auto _ : state) benchmark::DoNotOptimize(RecencyCoordinator(persisted, bench::profile()));
}

void validateFullSharedRecency(benchmark::State& state) {
  FullFolder folder;
  const Bytes bytes = files::read(folder.base / "Shared/learning-recency-v2.json", 3'145'728);
  for (auto _ : state) benchmark::DoNotOptimize(AppleRecencyBridge::validated(bytes));
}

BENCHMARK(evaluateFullFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(restoreFullJournal)->Unit(benchmark::kMillisecond);
BENCHMARK(restoreFullRecency)->Unit(benchmark::kMillisecond);
BENCHMARK(validateFullSharedRecency)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
