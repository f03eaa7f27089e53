// Signed archive requests against the fake archive server on loopback: a
// status on a kept-alive connection, and an ingest of 128 events of about
// 3,600 bytes with gzip negotiated, with the compression's share of it.

#include <benchmark/benchmark.h>

#include <chrono>

#include "kit/archive/client/activity_archive_client.h"
#include "kit/archive/transport/activity_upload_body.h"
#include "testing/archive_queue_fixture.h"
#include "testing/fake_archive_server.h"
#include "testing/identity_fixtures.h"
#include "testing/loopback_https_server.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

constexpr std::uint64_t kNow = 1'800'000'000;

struct Loopback {
  testing::TemporaryHome home;
  testing::TestCertificateAuthority authority{home.root() / "ca"};
  testing::LoopbackHttpsServer server{authority, authority.loopbackServer()};
  testing::FakeArchiveServer archive{server};
  DeviceIdentity self = testing::fixedIdentity(1);
  encoding::Uuid group = testing::uuidOf(0xA1);
  ActivityArchiveClient client{Url::parse(server.baseUrl())};
  ActivityRequestSigner signer{self};

  Loopback() {
    archive.setClock(kNow);
    testing::FakeArchiveServer::Group seeded;
    seeded.members = {{self.device(), self.signingKey().publicKey().raw(), true}};
    seeded.consents[self.device()] = {3, true, {"ime.commit.v1"}, {self.device().text()}};
    archive.seedGroup(group, std::move(seeded));
    client.status(group, signer, kNow);  // opens the connection and negotiates gzip
  }
};

// Committed text as a day of typing gives it: phrases, numbers and names.
std::string typedText(std::size_t bytes, unsigned seed) {
  static const char* phrases[] = {"今天下午三点开会，", "请把报告发给我。", "墨舟输入法", "好的，没问题！",
                                  "明天见", "价格是", "元，", "我们在北京路", "号见面。", "谢谢你的帮助",
                                  "meeting notes ", "https://example.org/a/"};
  std::string text;
  unsigned state = seed * 2654435761u + 1;
  while (text.size() < bytes) {
    state = state * 1103515245u + 12345u;
    text += phrases[(state >> 16) % 12];
    if ((state >> 8) % 3 == 0) text += std::to_string(state % 10'000);
  }
  return text;
}

void signedStatus(benchmark::State& state) {
  Loopback loopback;
  for (auto _ : state) benchmark::DoNotOptimize(loopback.client.status(loopback.group, loopback.signer, kNow));
}
BENCHMARK(signedStatus)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void gzipIngestOf128(benchmark::State& state) {
  Loopback loopback;
  const encoding::Uuid installation = testing::uuidOf(0xB1);
  ActivityBatch batch{encoding::Uuid::random(), {}};
  for (unsigned n = 1; n <= 128; ++n) {
    batch.events.emplace_back(testing::archiveDraft(typedText(3'000, n)), loopback.group, loopback.self.device(),
                              installation, n, 3);
  }
  const std::string body = SignedActivityRequest::sign(loopback.group, loopback.signer, ActivityOperation::ingest,
                                                       viewOf(batch.encoded()), kNow)
                               .encoded();
  double compressing = 0;
  std::size_t compressed = 0;
  for (auto _ : state) {
    // Compression on its own, timed apart and outside the measurement, for
    // its share of the whole call.
    state.PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    compressed = ActivityUploadBody::prepare(viewOf(body), true).data.size();
    compressing += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
    benchmark::DoNotOptimize(loopback.client.ingest(batch, loopback.group, loopback.signer, kNow));
  }
  state.counters["json_bytes"] = static_cast<double>(body.size());
  state.counters["gzip_bytes"] = static_cast<double>(compressed);
  state.counters["ratio"] = static_cast<double>(body.size()) / static_cast<double>(compressed);
  state.counters["gzip_ms"] = compressing / static_cast<double>(state.iterations());
}
BENCHMARK(gzipIngestOf128)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
