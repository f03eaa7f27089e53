// The repair front on the shipped bundle: the corrector's proposals for
// misspelt inputs of growing length, the repair rows of everyday misspelt
// inputs (resources prepared), and the first preparation of the resources.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "everyday_typos.h"
#include "quillix/bridge.h"
#include "repair/spelling_corrector.h"
#include "text/pinyin_syllables.h"

namespace {

const std::string& sharedFolder() {
  static const std::string folder = std::string(QUILLIX_RESOURCES_DIR) + "/Rime";
  return folder;
}

using quillix::bench::everydayTypos;
using quillix::bench::misspeltOfLength;

void CorrectorProposals(benchmark::State& state) {
  static const quillix::pinyin::Corrector corrector(
      std::set<std::string>(quillix::pinyin_syllables.begin(), quillix::pinyin_syllables.end()), {});
  const std::string input = misspeltOfLength(static_cast<std::size_t>(state.range(0)));
  std::size_t proposals = 0;
  for (auto _ : state) {
    const auto found = corrector.proposals(input, 64);
    proposals = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["proposals"] = static_cast<double>(proposals);
}

std::string userFolder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillix-repair-bench-XXXXXX").string();
    return std::string(mkdtemp(pattern.data()));
  }();
  return folder;
}

void FirstPreparation(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    qx_finalize();  // publishes no resources, so the next call reads again
    state.ResumeTiming();
    benchmark::DoNotOptimize(qx_prepare_repair_resources(sharedFolder().c_str()));
  }
}

void RepairRows(benchmark::State& state) {
  if (!qx_initialize(sharedFolder().c_str(), userFolder().c_str(), 0)) state.SkipWithError("bridge set-up failed");
  qx_prepare_repair_resources(sharedFolder().c_str());
  const auto session = qx_create_session();
  std::int64_t rows = 0;
  std::int64_t loads = 0;
  for (auto _ : state) {
    for (const auto& typo : everydayTypos()) {
      state.PauseTiming();
      qx_clear(session);
      for (char key : typo) qx_process_key(session, key, 0);
      state.ResumeTiming();
      rows += static_cast<std::int64_t>(qx_load_repair_candidates(session, 8));
      ++loads;
    }
  }
  qx_destroy_session(session);
  state.counters["rows_per_load"] = static_cast<double>(rows) / static_cast<double>(loads);
  state.counters["per_load"] =
      benchmark::Counter(static_cast<double>(loads), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(CorrectorProposals)->Arg(6)->Arg(12)->Arg(24)->Arg(96)->Unit(benchmark::kMicrosecond);
BENCHMARK(FirstPreparation)->Unit(benchmark::kMillisecond);
BENCHMARK(RepairRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  qx_finalize();
  std::filesystem::remove_all(userFolder());
  return 0;
}
