// Peak memory the JSON readers spend on a hostile text at each reader's own
// cap: 8 MiB relay replies and live-clipboard batch answers, the 12 MiB
// cloud migration state, runtime state and native plan, a 4 MiB session
// configuration and a 3 MiB sealed envelope. Each is read as a text of
// nested brackets, as a flat array of zeros, as a flat object of distinct
// short keys and as one long string; the readers of records with a member
// of their own to read, the relay's pull answer among them, also with the
// bulk inside that member: a flat object in its place, a list of objects
// each holding unknown keys, a list of as many well-formed entries as fit,
// or one entry holding a flat object; the cloud learning and archive status
// answers as sent, and with a flat object as their "result". Heap blocks are counted as the
// allocator hands them out (usable size), so the figures do not depend on
// the load: "peak_MB" is the highest heap above what was live before the
// read (the text itself excluded), "x_text" the same over the text's size.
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
#include "kit/archive/client/activity_archive_client.h"
#include "kit/clipboard/live/clipboard_live_response.h"
#include "kit/clipboard/service/clipboard_live_client.h"
#include "kit/cloud/components/cloud_learning_component_migration.h"
#include "kit/cloud/rpc/cloud_learning_client.h"
#include "kit/identity/envelope/secure_envelope.h"
#include "kit/relay/device_group_status.h"
#include "kit/relay/relay_client.h"
#include "testing/identity_fixtures.h"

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
void measureText(benchmark::State& state, const std::string& text,
                 const std::function<void(const std::string&)>& read) {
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

void measure(benchmark::State& state, Shape shape, std::size_t size,
             const std::function<void(const std::string&)>& read) {
  measureText(state, hostileText(shape, size), read);
}

// The configuration as the input method reads it: from its file.
void loadConfigurationText(const std::string& text) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("quillix-json-memory-" + std::to_string(::getpid()) + ".json");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  try {
    sync::loadConfiguration(file);
  } catch (...) {
    std::filesystem::remove(file);
    throw;
  }
  std::filesystem::remove(file);
}

enum class Inside { flatObject, unknownKeys, knownEntries, oneBulkEntry };

// A record whose member `key` holds the bulk: `before` opens the record up
// to that member, `entry` is one well-formed list entry (its braces
// included), and the text fills `size`.
std::string bulkInside(Inside inside, std::size_t size, const std::string& before, const std::string& key,
                       const std::string& entry) {
  std::string text = before + "\"" + key + "\":";
  // Room for the list's last "]" and the record's "}".
  const std::size_t end = size - 1;
  if (inside == Inside::flatObject) {
    text += hostileText(Shape::flatObject, end - text.size());
  } else if (inside == Inside::oneBulkEntry) {
    // One entry: a flat object filling the rest.
    text += "[" + hostileText(Shape::flatObject, end - text.size() - 2) + "]";
  } else {
    std::string element = entry;
    if (inside == Inside::unknownKeys) {
      // One entry with a thousand keys no reader knows.
      element.pop_back();
      for (int n = 0; n < 1000; ++n) element += ",\"x" + std::to_string(n) + "\":0";
      element += "}";
    }
    text += "[";
    while (text.size() + element.size() + 1 <= end) text += element + ",";
    text.back() = ']';
  }
  return text + "}";
}

#define QUILLIX_JSON_MEMORY_INSIDE(reader)                                                                     \
  BENCHMARK_CAPTURE(reader, insideFlatObject, Inside::flatObject)->Iterations(1)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(reader, insideUnknownKeys, Inside::unknownKeys)->Iterations(1)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(reader, knownEntries, Inside::knownEntries)->Iterations(1)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(reader, oneBulkEntry, Inside::oneBulkEntry)->Iterations(1)->Unit(benchmark::kMillisecond)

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

void relayDeviceList(benchmark::State& state, Inside inside) {
  measureText(state,
              bulkInside(inside, kRelayResponseCap, "{\"departed\":false,", "devices",
                         R"({"device":"6f9619ff-8b86-d011-b42d-00cf4fc964ff","kind":"ios","idleDays":3,)"
                         R"("lastSeen":1700000000,"inactive":false,"isSelf":false})"),
              [](const std::string& text) { DeviceGroupStatus::decode(viewOf(text)); });
}

void liveClipboardItems(benchmark::State& state, Inside inside) {
  measureText(state,
              bulkInside(inside, ClipboardLiveClient::batchAnswerCap, R"({"version":1,"head":9,"next":9,)", "items",
                         R"({"cursor":1,"kind":"live","wire":"AAAA"})"),
              [](const std::string& text) { ClipboardLiveResponse::decode(viewOf(text)); });
}

// A pull answer's events: as many well-formed envelopes as fit, or one bulk.
void relayPullEvents(benchmark::State& state, Inside inside) {
  const std::string envelope =
      R"({"ciphertext":"AAAA","domain":1,"epoch":1,"event":"6f9619ff-8b86-d011-b42d-00cf4fc964ff",)"
      R"("expiresAt":1700000000,"group":"6f9619ff-8b86-d011-b42d-00cf4fc964fe","issuedAt":1700000000,)"
      R"("sender":"6f9619ff-8b86-d011-b42d-00cf4fc964fd","sequence":1,"signature":"AAAA","version":1})";
  measureText(state, bulkInside(inside, kRelayResponseCap, "{", "events", envelope),
              [](const std::string& text) { RelayClient::pulledEvents(viewOf(text)); });
}

void sessionChallenge(benchmark::State& state, Inside inside) {
  measureText(state,
              bulkInside(inside, sync::kConfigurationByteLimit, R"({"learning":true,"clipboard":true,)",
                         "challenge", R"({"template":"AAAA"})"),
              loadConfigurationText);
}

void migrationState(benchmark::State& state, Shape shape) {
  measure(state, shape, CloudLearningComponentMigration::kLargestState,
          [](const std::string& text) { CloudLearningComponentMigration::restore(viewOf(text)); });
}

void sessionConfiguration(benchmark::State& state, Shape shape) {
  measureText(state, hostileText(shape, sync::kConfigurationByteLimit), loadConfigurationText);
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

enum class Answer { valid, flatObjectResult };

// A status answer of operation 1: its own result, or a flat object filling
// the cap in its place.
std::string statusAnswer(Answer answer, std::size_t cap, const std::string& result) {
  const std::string before = R"({"version":1,"operation":1,)";
  if (answer == Answer::valid) return before + "\"result\":" + result + "}";
  return bulkInside(Inside::flatObject, cap, before, "result", "");
}

// Answers every request with one text.
template <typename Transport, typename Request>
class CannedTransport final : public Transport {
 public:
  explicit CannedTransport(const std::string& text) : answer_(text.begin(), text.end()) {}
  Bytes send(const Request&, const http::CancellationToken*) const override { return answer_; }

 private:
  Bytes answer_;
};

void cloudLearningStatus(benchmark::State& state, Answer answer) {
  const std::string result =
      R"({"algorithm_version":"v2","consent":null,"enabled":true,"generation":1,"model_version":1,"policy_version":1})";
  measureText(state, statusAnswer(answer, kCloudLearningAnswerCap, result), [](const std::string& text) {
    const CloudLearningClient client(
        std::make_shared<CannedTransport<CloudLearningTransport, CloudLearningRequest>>(text));
    client.status(testing::uuidOf(1), testing::fixedIdentity(1), 1'700'000'000);
  });
}

void archiveStatus(benchmark::State& state, Answer answer) {
  const std::string result =
      R"({"consent":null,"device":")" + testing::uuidOf(0x101).text() + R"(","enabled":true,"group":")" +
      testing::uuidOf(1).text() +
      R"(","limits":{"max_batch_events":64,"max_body_bytes":1048576,"max_event_bytes":262144,)"
      R"("max_group_bytes":1073741824,"retention_days":30},"membership_revision":1,"policy_version":1})";
  measureText(state, statusAnswer(answer, ActivityArchiveClient::maxReplyBytes, result), [](const std::string& text) {
    const ActivityArchiveClient client(
        std::make_shared<CannedTransport<ActivityArchiveTransport, SignedActivityRequest>>(text));
    client.status(testing::uuidOf(1), testing::fixedIdentity(1), 1'700'000'000);
  });
}

#define QUILLIX_JSON_MEMORY_ANSWER(reader)                                                            \
  BENCHMARK_CAPTURE(reader, valid, Answer::valid)->Iterations(1)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(reader, flatObjectResult, Answer::flatObjectResult)->Iterations(1)->Unit(benchmark::kMillisecond)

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
QUILLIX_JSON_MEMORY_INSIDE(relayDeviceList);
QUILLIX_JSON_MEMORY_INSIDE(liveClipboardItems);
QUILLIX_JSON_MEMORY_INSIDE(sessionChallenge);
QUILLIX_JSON_MEMORY_INSIDE(relayPullEvents);
QUILLIX_JSON_MEMORY_ANSWER(cloudLearningStatus);
QUILLIX_JSON_MEMORY_ANSWER(archiveStatus);

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
