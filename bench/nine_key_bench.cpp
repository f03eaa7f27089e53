// The keypad queries the engine makes per key: lexicon lookups over the
// bundle's nine-lexicon.bin and the choice-memory bonus over a full memory.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "kit/lexicon/nine_key/nine_key_choice_memory.h"
#include "kit/lexicon/nine_key/nine_key_lexicon.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"

namespace quillix {
namespace {

const NineKeyLexicon& bundleLexicon() {
  static const NineKeyLexicon lexicon(std::filesystem::path(QUILLIX_RESOURCES_DIR) / "semantic" / "nine-lexicon.bin");
  return lexicon;
}

void openLexicon(benchmark::State& state) {
  for (auto _ : state) {
    NineKeyLexicon lexicon(std::filesystem::path(QUILLIX_RESOURCES_DIR) / "semantic" / "nine-lexicon.bin");
    benchmark::DoNotOptimize(lexicon.count());
  }
}
BENCHMARK(openLexicon);

void frequency(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bundleLexicon().frequency("64426"));
}
BENCHMARK(frequency);

void completions(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bundleLexicon().completions("644", 16, 4));
}
BENCHMARK(completions);

void lexiconAlternatives(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bundleLexicon().alternatives("944264", 16));
}
BENCHMARK(lexiconAlternatives);

void jointEditCost(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(NineKeySpelling::jointEditCost("9442648264", "4942648246"));
}
BENCHMARK(jointEditCost);

// 4096 entries: 64 texts under each of 64 codes, with contexts.
NineKeyChoiceMemory fullMemory() {
  std::vector<NineKeyChoiceMemory::Entry> entries;
  for (int code = 0; code < 64; ++code) {
    for (int text = 0; text < 64; ++text) {
      entries.push_back({"64426" + std::to_string(2 + code % 8) + std::to_string(2 + code / 8), "nihao",
                         "你好" + std::to_string(text), text % 2 ? "今天我们" : "", 1 + text % 9});
    }
  }
  return NineKeyChoiceMemory(4, std::move(entries));
}

void boost(benchmark::State& state) {
  const NineKeyChoiceMemory memory = fullMemory();
  for (auto _ : state) benchmark::DoNotOptimize(memory.boost("6442622", "ni hao", "你好7", "昨天我们"));
}
BENCHMARK(boost);

void recordIntoAFullMemory(benchmark::State& state) {
  NineKeyChoiceMemory memory = fullMemory();
  int n = 0;
  for (auto _ : state) memory.record("6442622", "ni hao", "新" + std::to_string(n++), "我们", 1);
}
BENCHMARK(recordIntoAFullMemory);

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
