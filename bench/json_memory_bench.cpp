// Peak memory the JSON readers spend on a hostile text at each reader's own
// cap: 8 MiB relay replies and live-clipboard batch answers, the 12 MiB
// cloud migration state, runtime state and native plan, a 4 MiB session
// configuration and a 3 MiB sealed envelope. Each is read as a text of
// nested brackets, as a flat array of zeros, as a flat object of distinct
// short keys and as one long string. Heap blocks are counted as the allocator
// hands them out (usable size), so the figures do not depend on the load:
// "peak_MB" is the highest heap above what was live before the read (the
// text itself excluded), "x_text" the same over the text's size.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <unistd.h>

#include "app/coordination/checkpoint/native_plan.h"
#include "app/coordination/runtime_state.h"
#include "app/sync/sync_configuration_file.h"
#include "kit/clipboard/live/clipboard_live_response.h"
#include "kit/clipboard/service/clipboard_live_client.h"
#include "kit/cloud/components/cloud_learning_component_migration.h"
#include "kit/identity/envelope/secure_envelope.h"
#include "kit/relay/device_group_status.h"
#include "kit/relay/relay_client.h"

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

void* counted(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  const std::size_t now = live.fetch_add(malloc_usable_size(block), std::memory_order_relaxed) +
                          malloc_usable_size(block);
  std::size_t seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
  return block;
}

void uncounted(void* block) noexcept {
  if (block == nullptr) return;
  live.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { uncounted(block); }
void operator delete[](void* block) noexcept { uncounted(block); }
void operator delete(void* block, std::size_t) noexcept { uncounted(block); }
void operator delete[](void* block, std::size_t) noexcept { uncounted(block); }

namespace quillix {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

enum class Shape { nested, flat, flatObject, longString };

// Balanced brackets as deep as the size allows, one array of zeros, one
// object of as many members as fit, or one string as long as the size.
std::string hostileText(Shape shape, std::size_t size) {
  if (shape == Shape::nested) return std::string(size / 2, '[') + std::string(size / 2, ']');
  if (shape == Shape::longString) return '"' + std::string(size - 2, 'x') + '"';
  std::string text = shape == Shape::flat ? "[" : "{";
  for (std::size_t n = 0;; ++n) {
    const std::string member = shape == Shape::flat ? "0," : "\"" + std::to_string(n) + "\":0,";
    if (text.size() + member.size() > size) break;
    text += member;
  }
  text.back() = shape == Shape::flat ? ']' : '}';
  return text;
}

// Reads `text` once with `read`, whatever it refuses, and reports the heap.
void measure(benchmark::State& state, Shape shape, std::size_t size,
             const std::function<void(const std::string&)>& read) {
  const std::string text = hostileText(shape, size);
  std::size_t highest = 0;
  for (auto _ : state) {
    const std::size_t before = live.load();
    peak.store(before);
    try {
      read(text);
    } catch (...) {
    }
    highest = std::max(highest, peak.load() - before);
  }
  state.counters["peak_MB"] = double(highest) / kMiB;
  state.counters["x_text"] = double(highest) / double(text.size());
}

ByteView viewOf(const std::string& text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

// The acceptance most relay calls answer with, and the device list.
void relayAcceptance(benchmark::State& state, Shape shape) {
  measure(state, shape, kRelayResponseCap,
          [](const std::string& text) { RelayClient::accepted(viewOf(text), std::nullopt); });
}

void relayDeviceStatus(benchmark::State& state, Shape shape) {
  measure(state, shape, kRelayResponseCap, [](const std::string& text) { DeviceGroupStatus::decode(viewOf(text)); });
}

void liveClipboardBatch(benchmark::State& state, Shape shape) {
  measure(state, shape, ClipboardLiveClient::batchAnswerCap,
          [](const std::string& text) { ClipboardLiveResponse::decode(viewOf(text)); });
}

void migrationState(benchmark::State& state, Shape shape) {
  measure(state, shape, CloudLearningComponentMigration::kLargestState,
          [](const std::string& text) { CloudLearningComponentMigration::restore(viewOf(text)); });
}

void sessionConfiguration(benchmark::State& state, Shape shape) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("quillix-json-memory-" + std::to_string(::getpid()) + ".json");
  measure(state, shape, sync::kConfigurationByteLimit, [&](const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    sync::loadConfiguration(file);
  });
  std::filesystem::remove(file);
}

void sealedEnvelope(benchmark::State& state, Shape shape) {
  measure(state, shape, SecureEnvelope::maximumWireBytes, [](const std::string& text) { SecureEnvelope::decode(viewOf(text)); });
}

void runtimeState(benchmark::State& state, Shape shape) {
  measure(state, shape, RuntimeState::byteLimit, [](const std::string& text) { RuntimeState::decode(viewOf(text)); });
}

void nativePlan(benchmark::State& state, Shape shape) {
  measure(state, shape, NativePlan::byteLimit, [](const std::string& text) { NativePlan::decode(viewOf(text)); });
}

#define QUILLIX_JSON_MEMORY(reader)                                                                     \
  BENCHMARK_CAPTURE(reader, nested, Shape::nested)->Iterations(1)->Unit(benchmark::kMillisecond);       \
  BENCHMARK_CAPTURE(reader, flat, Shape::flat)->Iterations(1)->Unit(benchmark::kMillisecond);           \
  BENCHMARK_CAPTURE(reader, flatObject, Shape::flatObject)->Iterations(1)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(reader, longString, Shape::longString)->Iterations(1)->Unit(benchmark::kMillisecond)

QUILLIX_JSON_MEMORY(relayAcceptance);
QUILLIX_JSON_MEMORY(relayDeviceStatus);
QUILLIX_JSON_MEMORY(liveClipboardBatch);
QUILLIX_JSON_MEMORY(migrationState);
QUILLIX_JSON_MEMORY(sessionConfiguration);
QUILLIX_JSON_MEMORY(sealedEnvelope);
QUILLIX_JSON_MEMORY(runtimeState);
QUILLIX_JSON_MEMORY(nativePlan);

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
