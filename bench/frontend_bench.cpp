// The front end's own share per key: the keys of the everyday inputs through
// the in-process host, the controller and its session on the real engine
// (the caret unreadable, so the rows go to a recording system panel), beside
// the same keys through the engine's key and its candidate batch alone, on
// an engine made and set as the controller makes and sets its own.
// Prints the mean per key of both and the front end's share.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/frontend/controller/quillix_controller.h"
#include "everyday_inputs.h"
#include "platform/imk/in_process_host.h"
#include "testing/app/offscreen_application.h"
#include "testing/live_engine_harness.h"
#include "testing/manual_queue.h"
#include "testing/recording_system_candidates.h"
#include "testing/scripted_text_client.h"

namespace {

using namespace quillix;

const quillix::bench::EverydayInputs& inputs() { return quillix::bench::everydayInputs(); }

struct Bench {
  quillix::testing::LiveEngineHarness harness;
  quillix::testing::ManualQueue queue;
  quillix::testing::RecordingSystemCandidates system;
  quillix::testing::ScriptedTextClient client;
  imk::Server server{"bench", imk::ControllerFactory{std::string(QuillixController::className),
                                                     [this](imk::Server&, imk::TextClient* of) {
                                                       QuillixController::Environment environment;
                                                       environment.makeEngine = [this](EngineOptions options) {
                                                         return harness.make(std::move(options));
                                                       };
                                                       environment.systemCandidates = &system;
                                                       environment.mainQueue = &queue;
                                                       return QuillixController::make(of, environment);
                                                     }},
                     &system};
  imk::InProcessHost host{server};
  // Made and set as the controller makes and sets each focus's engine, so
  // that the difference is the front end's own.
  std::shared_ptr<NativeEngine> engine = [this] {
    auto made = harness.make(QuillixController::engineOptions());
    QuillixController::applyPreferences(*made);
    return made;
  }();
};

std::unique_ptr<Bench> running;
double engineMean = 0;
double frontEndMean = 0;

template <typename Key, typename Clear>
double meanPerKey(benchmark::State& state, Key key, Clear clear) {
  double total = 0;
  std::size_t keys = 0;
  for (auto _ : state) {
    for (const auto& input : inputs().words) {
      for (const char letter : input) {
        const auto started = std::chrono::steady_clock::now();
        key(letter);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        ++keys;
      }
      state.PauseTiming();
      clear();
      state.ResumeTiming();
    }
  }
  return keys ? total / static_cast<double>(keys) : 0;
}

void EngineAlone(benchmark::State& state) {
  auto& engine = *running->engine;
  engineMean = meanPerKey(
      state,
      [&](char letter) {
        benchmark::DoNotOptimize(engine.key(static_cast<unsigned char>(letter), 0));
        benchmark::DoNotOptimize(engine.candidateBatch(0, 36, false, 256));
      },
      [&] { engine.clear(); });
}

void ThroughTheFrontEnd(benchmark::State& state) {
  auto& b = *running;
  b.client.caretRectangle.reset();
  b.host.focus(b.client);
  frontEndMean = meanPerKey(
      state, [&](char letter) { benchmark::DoNotOptimize(b.host.key(static_cast<unsigned char>(letter), 0)); },
      [&] {
        b.host.key(0xFF1B, 0);  // Escape ends the composition
        b.client.setText("", 0);
      });
  b.host.blur();
}

BENCHMARK(EngineAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ThroughTheFrontEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  quillix::testing::offscreenApplication();
  benchmark::Initialize(&argc, argv);
  running = std::make_unique<Bench>();
  benchmark::RunSpecifiedBenchmarks();
  running.reset();
  benchmark::Shutdown();
  if (engineMean > 0) {
    std::printf("per key: engine %.3f ms, front end %.3f ms, front end's own share %.1f %%\n", engineMean,
                frontEndMean, 100.0 * (frontEndMean - engineMean) / engineMean);
  }
  return 0;
}
