// The composition engine's full cycle per key on the real bridge and the
// shipped data: the key with its reload, the displayed preedit, the caret and
// the first page, each input typed key by key into an empty composition.
// Prints p50, p99 and the maximum per key for words and for sentences, and
// the process's peak resident memory.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/native_engine.h"
#include "everyday_inputs.h"
#include "quillix/bridge.h"
#include "testing/live_engine_harness.h"

namespace {

using quillix::NativeEngine;

const quillix::bench::EverydayInputs& inputs() { return quillix::bench::everydayInputs(); }

struct Figures {
  double p50 = 0;
  double p99 = 0;
  double max = 0;
  std::size_t keys = 0;
};

Figures figuresOf(std::vector<double> milliseconds) {
  Figures figures;
  if (milliseconds.empty()) return figures;
  std::sort(milliseconds.begin(), milliseconds.end());
  const auto at = [&](double quantile) {
    return milliseconds[std::min(milliseconds.size() - 1, static_cast<std::size_t>(quantile * milliseconds.size()))];
  };
  figures.p50 = at(0.50);
  figures.p99 = at(0.99);
  figures.max = milliseconds.back();
  figures.keys = milliseconds.size();
  return figures;
}

std::map<std::string, Figures>& reported() {
  static std::map<std::string, Figures> figures;
  return figures;
}

// One engine for the whole run, as the front end keeps one per client.
struct Bench {
  quillix::testing::LiveEngineHarness harness;
  std::shared_ptr<NativeEngine> engine = harness.make();
};

// Made by main before the runs and dropped after them, which removes the
// temporary home.
std::unique_ptr<Bench> running;
Bench& bench() { return *running; }

void EngineKeyCycle(benchmark::State& state) {
  auto& engine = *bench().engine;
  if (!engine.isUsable()) {
    state.SkipWithError("the engine did not start");
    return;
  }
  const bool sentences = state.range(0) == 1;
  const auto& list = sentences ? inputs().sentences : inputs().words;
  std::vector<double> samples;
  for (auto _ : state) {
    for (const auto& input : list) {
      for (char key : input) {
        const auto started = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(engine.key(static_cast<unsigned char>(key), 0));
        benchmark::DoNotOptimize(engine.displayedPreedit(""));
        benchmark::DoNotOptimize(engine.compositionCursorUTF16());
        benchmark::DoNotOptimize(engine.candidates());
        const auto elapsed = std::chrono::steady_clock::now() - started;
        samples.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
      }
      state.PauseTiming();
      engine.clear();
      state.ResumeTiming();
    }
  }
  const auto figures = figuresOf(samples);
  state.counters["p50_ms"] = figures.p50;
  state.counters["p99_ms"] = figures.p99;
  state.counters["max_ms"] = figures.max;
  reported()[sentences ? "sentences" : "words"] = figures;
}

BENCHMARK(EngineKeyCycle)->Arg(0)->Arg(1)->ArgName("sentences")->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  running = std::make_unique<Bench>();
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [list, figures] : reported())
    std::printf("%s per key (%zu keys): p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", list.c_str(), figures.keys,
                figures.p50, figures.p99, figures.max);
  std::printf("peak resident memory: %llu kB\n",
              static_cast<unsigned long long>(qx_process_peak_memory_footprint() / 1024));
  running.reset();
  return 0;
}
