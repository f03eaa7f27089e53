// Cost per key of the bridge (qx_process_key plus the engine's first bounded
// batch) beside raw librime (process_key plus get_context) on the shipped
// data, and the cost of walking a whole candidate list, which bounds the
// page refill of a page whose rows the mainland filter all refuses.

#include <benchmark/benchmark.h>
#include <rime_api.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "everyday_inputs.h"
#include "quillix/bridge.h"

namespace {

// The engine's first batch: max(36, columns x rows) rows, at most 256 scanned.
constexpr std::uint64_t firstBatchRows = 36;
constexpr std::uint64_t firstBatchScan = 256;

const quillix::bench::EverydayInputs& inputs() { return quillix::bench::everydayInputs(); }

std::string userFolder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillix-bench-XXXXXX").string();
    return std::string(mkdtemp(pattern.data()));
  }();
  return folder;
}

void setUpBridge() {
  static const bool ready = [] {
    const std::string shared = std::string(QUILLIX_RESOURCES_DIR) + "/Rime";
    return qx_initialize(shared.c_str(), userFolder().c_str(), 0) &&
           qx_set_learning_capacity_profile("expanded-10000", 2) == 1;
  }();
  if (!ready) std::fprintf(stderr, "bridge set-up failed\n");
}

const std::vector<std::string>& listOf(int which) { return which == 0 ? inputs().words : inputs().sentences; }

void BridgeKey(benchmark::State& state) {
  setUpBridge();
  const auto session = qx_create_session();
  std::int64_t keys = 0;
  for (auto _ : state) {
    for (const auto& input : listOf(static_cast<int>(state.range(0)))) {
      for (char key : input) {
        qx_process_key(session, key, 0);
        benchmark::DoNotOptimize(qx_load_candidate_batch_bounded(session, 0, firstBatchRows, firstBatchScan));
        ++keys;
      }
      qx_clear(session);
    }
  }
  qx_destroy_session(session);
  state.counters["per_key"] = benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RawLibrimeKey(benchmark::State& state) {
  setUpBridge();
  RimeApi* api = rime_get_api();
  const RimeSessionId session = api->create_session();
  api->select_schema(session, "quillix_pinyin");
  std::int64_t keys = 0;
  for (auto _ : state) {
    for (const auto& input : listOf(static_cast<int>(state.range(0)))) {
      for (char key : input) {
        api->process_key(session, key, 0);
        RIME_STRUCT(RimeContext, context);
        if (api->get_context(session, &context)) api->free_context(&context);
        ++keys;
      }
      api->clear_composition(session);
    }
  }
  api->destroy_session(session);
  state.counters["per_key"] = benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A whole walk of librime's candidate list: what the refill of a refused page
// costs at worst, when fewer than seven allowed rows exist.
void FullCandidateWalk(benchmark::State& state, const char* input) {
  setUpBridge();
  RimeApi* api = rime_get_api();
  const RimeSessionId session = api->create_session();
  api->select_schema(session, "quillix_pinyin");
  for (const char* key = input; *key != '\0'; ++key) api->process_key(session, *key, 0);
  std::int64_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    RimeCandidateListIterator iterator{};
    if (api->candidate_list_begin(session, &iterator)) {
      while (api->candidate_list_next(&iterator)) ++rows;
      api->candidate_list_end(&iterator);
    }
  }
  api->destroy_session(session);
  state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BridgeKey)->Arg(0)->Arg(1)->ArgName("sentences")->Unit(benchmark::kMillisecond);
BENCHMARK(RawLibrimeKey)->Arg(0)->Arg(1)->ArgName("sentences")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullCandidateWalk, shi, "shi")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullCandidateWalk, yi, "yi")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullCandidateWalk, j, "j")->Unit(benchmark::kMillisecond);

// Remembers the cost per key of each run so the ratio can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const auto found = run.counters.find("per_key");
      if (found != run.counters.end()) perKey[run.benchmark_name()] = found->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> perKey;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* list : {"sentences:0", "sentences:1"}) {
    const auto bridge = reporter.perKey.find(std::string("BridgeKey/") + list);
    const auto raw = reporter.perKey.find(std::string("RawLibrimeKey/") + list);
    if (bridge == reporter.perKey.end() || raw == reporter.perKey.end() || raw->second <= 0) continue;
    std::printf("%s per key: bridge %.1f us, raw librime %.1f us, ratio %.2f\n",
                std::string(list) == "sentences:0" ? "words" : "sentences", bridge->second * 1e6, raw->second * 1e6,
                bridge->second / raw->second);
  }
  std::printf("peak resident memory: %llu kB\n",
              static_cast<unsigned long long>(qx_process_peak_memory_footprint() / 1024));
  qx_finalize();
  std::filesystem::remove_all(userFolder());
  return 0;
}
