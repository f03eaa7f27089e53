// Process memory probes from the kernel's per-process status: the resident
// set for the footprint and its high-water mark for the peak.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>

#include "quillix/bridge.h"

namespace {

struct Footprint {
  std::uint64_t current = 0;
  std::uint64_t peak = 0;
};

std::uint64_t kilobytesField(const std::string& line, std::string_view name) {
  if (!line.starts_with(name)) return 0;
  try {
    return std::stoull(line.substr(name.size())) * 1024;
  } catch (const std::exception&) {
    return 0;
  }
}

// Both values from one reading of the status, so the peak is never older
// than the footprint it is compared with.
Footprint readFootprint() {
  Footprint footprint;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (auto rss = kilobytesField(line, "VmRSS:")) footprint.current = rss;
    if (auto hwm = kilobytesField(line, "VmHWM:")) footprint.peak = hwm;
  }
  return footprint;
}

// The kernel raises its high-water mark only now and then, so a footprint
// read earlier may exceed a later VmHWM; the peak also covers every
// footprint this process has seen.
std::atomic<std::uint64_t> highest_seen{0};

std::uint64_t raiseHighest(std::uint64_t value) {
  std::uint64_t seen = highest_seen.load();
  while (seen < value && !highest_seen.compare_exchange_weak(seen, value)) {
  }
  return seen < value ? value : seen;
}

}  // namespace

extern "C" uint64_t qx_process_memory_footprint(void) {
  const std::uint64_t current = readFootprint().current;
  raiseHighest(current);
  return current;
}

extern "C" uint64_t qx_process_peak_memory_footprint(void) {
  const Footprint footprint = readFootprint();
  if (footprint.current == 0 && footprint.peak == 0) return 0;
  return raiseHighest(footprint.peak >= 1 ? std::max(footprint.peak, footprint.current) : footprint.current);
}

extern "C" uint64_t qx_available_memory(void) { return 0; }
