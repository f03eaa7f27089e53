// The composition engine's full cycle per key on the real bridge and the
// shipped data: the key with its reload, the displayed preedit, the caret and
// the first page of the panel (36 rows, as the front end first asks), each
// input typed key by key into an empty composition, with mixed English on
// over the system English words. Prints p50, p99 and the
// maximum per key for words, for sentences and for the worst case of the
// first page: one-letter inputs while a pinned word that librime does not
// list begins with the letter, so the pinned scan walks librime's whole list.
// Also prints, per key, inputs that open probe sessions for initials: doubled
// letters in pinyin and repeated keys in nine-key mode; and the most librime
// rows one page examined, and the process's peak resident memory; and times
// the system English words that mixed English asks for on every key, alone,
// for typed tails of 3 to 13 letters and for the longer ones of sentences,
// 14 to 32.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/live/live_bridge.h"
#include "app/engine/native_engine.h"
#include "app/engine/rows/system_english_words.h"
#include "everyday_inputs.h"
#include "platform/spell/hunspell_checker.h"
#include "probe_inputs.h"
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

std::uint64_t mostRowsScanned = 0;

// The one-letter inputs: every letter that begins a syllable.
const std::vector<std::string>& letters() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> made;
    for (char letter : std::string("abcdefghjklmnopqrstwxyz")) made.emplace_back(1, letter);
    return made;
  }();
  return list;
}

using quillix::bench::doubledLetters;
using quillix::bench::repeatedKeys;

// A word librime lists under no single letter, pinned under every letter.
constexpr const char* unlistedPin = "墨舟";
void pinUnlisted(bool pinned) {
  for (const auto& letter : letters()) quillix::LiveBridge::shared().setWordPinned(letter + " zhou", unlistedPin, pinned);
}

// One engine for the whole run, as the front end keeps one per client, with
// mixed English on (the preference's default) over the system English words.
struct Bench {
  quillix::testing::LiveEngineHarness harness;
  std::shared_ptr<NativeEngine> engine = makeEngine();

  std::shared_ptr<NativeEngine> makeEngine() {
    quillix::spell::waitForSystemSpellChecker();
    auto options = harness.options();
    options.mixedEnglishProvider = [](const std::string& tail) { return quillix::systemEnglishWords(tail); };
    auto made = harness.make(std::move(options));
    made->setMixedEnglishEnabled(true);
    return made;
  }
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
  static const char* const names[] = {"words", "sentences", "pinned one-letter inputs", "doubled-letter inputs",
                                      "nine-key repeated keys"};
  const auto kind = state.range(0);
  // The finished page, or only what a key's answer reads (no probe it
  // need not wait for).
  const bool answerOnly = state.range(1) == 1;
  const std::vector<const std::vector<std::string>*> lists = {&inputs().words, &inputs().sentences, &letters(),
                                                              &doubledLetters(), &repeatedKeys()};
  const auto& list = *lists[static_cast<std::size_t>(kind)];
  if (kind == 2) pinUnlisted(true);
  if (kind == 4) engine.setNineKeyInputForTesting(true);
  std::vector<double> samples;
  for (auto _ : state) {
    for (const auto& input : list) {
      for (char key : input) {
        const auto started = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(engine.key(static_cast<unsigned char>(key), 0));
        benchmark::DoNotOptimize(engine.displayedPreedit(""));
        benchmark::DoNotOptimize(engine.compositionCursorUTF16());
        const auto scanned = quillix::LiveBridge::shared().rowsScanned();
        if (answerOnly) {
          benchmark::DoNotOptimize(engine.boundedCandidateBatch(0, 36, 256, 0));
        } else {
          benchmark::DoNotOptimize(engine.candidateBatch(0, 36, false, 256));
        }
        const auto elapsed = std::chrono::steady_clock::now() - started;
        samples.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
        mostRowsScanned = std::max(mostRowsScanned, quillix::LiveBridge::shared().rowsScanned() - scanned);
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
  reported()[std::string(names[kind]) + (answerOnly ? ", answer only" : "")] = figures;
  if (kind == 2) pinUnlisted(false);
  if (kind == 4) engine.setNineKeyInputForTesting(false);
}

// 0: words, 1: sentences, 2: pinned one-letter inputs, 3: doubled letters,
// 4: nine-key repeated keys; the finished page (0) or the answer alone (1).
BENCHMARK(EngineKeyCycle)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->ArgNames({"inputs", "answer"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

std::map<std::string, Figures> providerFigures;

// The letters of every input's front, from the shortest to the longest
// length given, as typed.
void SystemEnglishWordsPerTail(benchmark::State& state) {
  if (!quillix::spell::waitForSystemSpellChecker()) {
    state.SkipWithError("no system dictionary");
    return;
  }
  const auto shortest = static_cast<std::size_t>(state.range(0));
  const auto longest = static_cast<std::size_t>(state.range(1));
  std::vector<std::string> tails;
  for (const auto* list : {&inputs().words, &inputs().sentences})
    for (const auto& input : *list)
      for (std::size_t length = shortest; length <= std::min(longest, input.size()); ++length)
        tails.push_back(input.substr(0, length));
  std::vector<double> samples;
  for (auto _ : state) {
    for (const auto& tail : tails) {
      const auto started = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(quillix::systemEnglishWords(tail));
      samples.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
  }
  const auto figures = figuresOf(samples);
  state.counters["p50_ms"] = figures.p50;
  state.counters["p99_ms"] = figures.p99;
  state.counters["max_ms"] = figures.max;
  providerFigures[std::to_string(shortest) + " to " + std::to_string(longest)] = figures;
}

BENCHMARK(SystemEnglishWordsPerTail)
    ->Args({3, 13})
    ->Args({14, 32})
    ->ArgNames({"shortest", "longest"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  running = std::make_unique<Bench>();
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [list, figures] : reported())
    std::printf("%s per key (%zu keys): p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", list.c_str(), figures.keys,
                figures.p50, figures.p99, figures.max);
  for (const auto& [lengths, figures] : providerFigures)
    std::printf("system English words per call, tails of %s letters (%zu calls): p50 %.3f ms, p99 %.3f ms, "
                "max %.3f ms\n",
                lengths.c_str(), figures.keys, figures.p50, figures.p99, figures.max);
  std::printf("most librime rows one page examined: %llu\n", static_cast<unsigned long long>(mostRowsScanned));
  std::printf("peak resident memory: %llu kB\n",
              static_cast<unsigned long long>(qx_process_peak_memory_footprint() / 1024));
  running.reset();
  return 0;
}
