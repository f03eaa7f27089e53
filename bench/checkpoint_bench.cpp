// A native checkpoint's own work (preparation, then the finish) over a
// storage folder whose learning is at its "expanded-10000" size, with the
// engine's steps done outside the timing.
#include <benchmark/benchmark.h>

#include "full_learning_state.h"
#include "app/coordination/local_learning_coordinator.h"
#include "app/coordination/personal_lexicon_location.h"
#include "app/coordination/runtime_state.h"
#include "kit/learning/checkpoint/learning_import_journal.h"
#include "platform/files/file_io.h"
#include "platform/files/folders.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;

// 10,000 committed words with a full recency state, the same words in the
// shared snapshot, and an engine that used each word once more since.
struct FullStorage {
  FullStorage() {
    const RecentLearningPolicy policy(19'675, 30);
    const RimeLearningCheckpoint checkpoint = bench::fullCheckpoint();
    RuntimeState state;
    state.journal = LearningImportJournal(checkpoint).persistedData();
    state.recency = bench::fullRecency(checkpoint, policy).persisted();
    files::createPrivateFolder(base / "Shared");
    files::writeAtomically(base / "local-replica-id.txt", bytesOf(bench::device));
    runtime = state.encoded();
    files::writeAtomically(base / "Shared/learning-v1.json", checkpoint.model().exported());
    reset();
  }
  // Back to the committed state, no checkpoint recorded.
  void reset() {
    files::writeAtomically(base / "learning-runtime-v2.json", runtime);
    fs::remove(base / "learning-native-phase-v2.txt");
  }
  PreparedNativeCheckpoint prepare(LocalLearningCoordinator& coordinator) {
    const fs::path folder = LocalLearningCoordinator::checkpointFolder(base, encoding::Uuid::random());
    fs::create_directories(folder);
    return coordinator.prepareNativeCheckpoint(engineExport, folder, true, {});
  }
  // The engine's part: begin, its export after the import, complete.
  void apply(LocalLearningCoordinator& coordinator, const PreparedNativeCheckpoint& prepared) {
    coordinator.beginPreparedNative(prepared);
    files::writeAtomically(prepared.actualFile, engineExport);
    coordinator.completePreparedNative(prepared);
  }

  testing::TemporaryHome home;
  fs::path base = *PersonalLexiconLocation::directory();
  Bytes runtime;
  Bytes engineExport = bytesOf(bench::fullExport(1));
};

void freshPrepareAndFinish(benchmark::State& state) {
  FullStorage storage;
  for (auto _ : state) {
    state.PauseTiming();
    storage.reset();
    auto coordinator = std::make_shared<LocalLearningCoordinator>(storage.base, std::nullopt);
    state.ResumeTiming();
    const PreparedNativeCheckpoint prepared = storage.prepare(*coordinator);
    state.PauseTiming();
    storage.apply(*coordinator, prepared);
    state.ResumeTiming();
    benchmark::DoNotOptimize(coordinator->finishPreparedNative(prepared));
  }
}

void finishLeftInPhaseDone(benchmark::State& state) {
  FullStorage storage;
  for (auto _ : state) {
    state.PauseTiming();
    storage.reset();
    auto first = std::make_shared<LocalLearningCoordinator>(storage.base, std::nullopt);
    storage.apply(*first, storage.prepare(*first));
    // What the next process finds: phase "D", nothing in memory.
    auto next = std::make_shared<LocalLearningCoordinator>(storage.base, std::nullopt);
    state.ResumeTiming();
    // As the pipeline does: the recorded checkpoint is checked, resumed, finished.
    benchmark::DoNotOptimize(next->recordedNativeCheckpoint());
    const PreparedNativeCheckpoint resumed = next->prepareNativeCheckpoint(std::nullopt, storage.base, true, {});
    benchmark::DoNotOptimize(next->finishPreparedNative(resumed));
  }
}

BENCHMARK(freshPrepareAndFinish)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(finishLeftInPhaseDone)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
