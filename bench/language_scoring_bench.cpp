#include <benchmark/benchmark.h>

#include "quillix/bridge.h"

namespace {

constexpr const char* shipped_folder = QUILLIX_RESOURCES_DIR "/Rime";

// The first load of the shipped model in the process: module, component and
// the mapped database.
void BM_LoadShippedModel(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qx_language_initialize(shipped_folder));
  qx_language_release();
}
BENCHMARK(BM_LoadShippedModel)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScoreAfterContext(benchmark::State& state) {
  if (!qx_language_initialize(shipped_folder)) state.SkipWithError("no shipped model");
  for (auto _ : state) benchmark::DoNotOptimize(qx_language_score("今天", "天气很好"));
  qx_language_release();
}
BENCHMARK(BM_ScoreAfterContext)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
