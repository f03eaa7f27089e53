// Learning records at full size: merging, exporting, decoding and storing
// full "expanded-10000" models, reading engine texts, and what refusing a
// damaged journal costs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/learning/archive/learning_archive.h"

#include "kit/learning/checkpoint/learning_import_journal.h"
#include "kit/learning/checkpoint/rime_learning_format.h"
#include "kit/learning/model/learning_model.h"
#include "platform/json/json.h"
#include "testing/learning_fixtures.h"

namespace quillix {
namespace {

// A full model whose words carry counts and a pin from one device.
LearningModel fullModel(const std::string& device, std::uint64_t count) {
  LearningModel model(LearningCapacityProfiles::expanded10000());
  const auto rows = model.capacityProfile().termRows();
  for (std::int64_t i = 0; i < rows; ++i) {
    model.setDeviceCount(testing::readingOf(i), testing::textOf(i), device, count + i % 7);
  }
  for (std::int64_t i = 0; i < rows; i += 10) model.setPinned(testing::readingOf(i), testing::textOf(i), true, device);
  return model;
}

double peakResidentMiB(int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void mergeFullModelsAndExport(benchmark::State& state) {
  const LearningModel mac = fullModel("mac", 3);
  const Bytes phone = fullModel("phone", 5).exported();
  std::size_t exportedBytes = 0;
  for (auto _ : state) {
    LearningModel merged = mac;
    merged.merge(phone);
    Bytes bytes = merged.exported();
    exportedBytes = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["archive_bytes"] = static_cast<double>(exportedBytes);
  state.counters["peak_rss_MiB"] = peakResidentMiB();
}

void exportFullModel(benchmark::State& state) {
  const LearningModel model = fullModel("mac", 3);
  for (auto _ : state) {
    Bytes bytes = model.exported();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["peak_rss_MiB"] = peakResidentMiB();
}

// 2 MiB of engine text: zero-count rows (no row limit applies to them), or
// comment lines, which must cost no more than rows.
Bytes engineText(bool comments) {
  std::string text;
  for (std::size_t i = 0; text.size() < 2'000'000; ++i) {
    text += comments ? "# " + testing::textOf(i) + " " + testing::readingOf(i) + "\n"
                     : testing::textOf(i) + "\t" + testing::readingOf(i) + "\t0\n";
  }
  return bytesOf(text);
}

void parseEngineText(benchmark::State& state) {
  const Bytes text = engineText(state.range(0) == 1);
  for (auto _ : state) {
    auto rows = RimeLearningFormat::parseExport(text, LearningCapacityProfiles::expanded10000());
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetLabel(state.range(0) == 1 ? "comment lines" : "data rows");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// An 8 MiB journal of nothing but one element repeated: refused, and the
// memory it took on the way, measured in a child of its own.
Bytes junkJournal(const std::string& element) {
  constexpr std::size_t cap = 8 * 1024 * 1024;
  std::string text = "[";
  while (text.size() + 2 * (element.size() + 1) <= cap) text += element + ",";
  text += element + "]";
  return bytesOf(text);
}

void refuseJunkJournal(benchmark::State& state) {
  const Bytes junk = junkJournal(state.range(0) == 0 ? "0" : "{}");
  double growth = 0;
  for (auto _ : state) {
    int report[2];
    if (pipe(report) != 0) state.SkipWithError("pipe");
    pid_t child = fork();
    if (child == 0) {
      const double before = peakResidentMiB();
      try {
        LearningImportJournal::restore(junk);
      } catch (...) {
      }
      const double grown = peakResidentMiB() - before;
      if (write(report[1], &grown, sizeof grown) != sizeof grown) _exit(1);
      _exit(0);
    }
    if (read(report[0], &growth, sizeof growth) != sizeof growth) state.SkipWithError("no report");
    close(report[0]);
    close(report[1]);
    waitpid(child, nullptr, 0);
  }
  state.SetLabel(state.range(0) == 0 ? "[0,0,...]" : "[{},{},...]");
  state.counters["refusal_peak_growth_MiB"] = growth;
}

void decodeFullArchive(benchmark::State& state) {
  const Bytes archive = fullModel("phone", 5).exported();
  for (auto _ : state) {
    LearningArchive decoded = LearningArchive::decode(archive);
    benchmark::DoNotOptimize(decoded.entries.data());
  }
  state.counters["archive_bytes"] = static_cast<double>(archive.size());
}

// The stored form as checkpoints keep it: written, then read back and checked.
void storedModelRoundTrip(benchmark::State& state) {
  const LearningModel model = fullModel("mac", 3);
  std::size_t storedBytes = 0;
  for (auto _ : state) {
    const std::string stored = json::write(model.stored());
    storedBytes = stored.size();
    LearningModel back = LearningModel::fromStored(stored);
    benchmark::DoNotOptimize(&back);
  }
  state.counters["stored_bytes"] = static_cast<double>(storedBytes);
}

double percentile(const std::vector<double>& values, double share) {
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  const auto rank = static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[rank];
}

// Each repetition is one measured run; p50 and p99 over the repetitions.
void withPercentiles(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond)
      ->Repetitions(30)
      ->ComputeStatistics("p50", [](const std::vector<double>& v) { return percentile(v, 0.50); })
      ->ComputeStatistics("p99", [](const std::vector<double>& v) { return percentile(v, 0.99); });
}

BENCHMARK(refuseJunkJournal)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(parseEngineText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(mergeFullModelsAndExport)->Apply(withPercentiles);
BENCHMARK(exportFullModel)->Apply(withPercentiles);
BENCHMARK(decodeFullArchive)->Apply(withPercentiles);
BENCHMARK(storedModelRoundTrip)->Apply(withPercentiles);

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
