// Merge of two full "expanded-10000" models and export of the result.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "kit/learning/learning_model.h"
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

double peakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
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

BENCHMARK(mergeFullModelsAndExport)->Unit(benchmark::kMillisecond);
BENCHMARK(exportFullModel)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
