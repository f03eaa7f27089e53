// Signed device-status requests on a kept-alive connection, and reading a
// large reply through the capped exchange, against the fake relay on loopback.

#include <benchmark/benchmark.h>

#include "kit/relay/relay_client.h"
#include "testing/fake_relay.h"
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
  testing::FakeRelay relay{server};
  DeviceIdentity self = testing::fixedIdentity(1);
  encoding::Uuid group = testing::uuidOf(0xA1);
  RelayClient client{Url::parse(server.baseUrl()), false};

  Loopback() {
    relay.setClock(kNow);
    relay.seedGroup(group, self.ownerID(), self.ownerSigningKey().publicKey().raw());
    relay.seedDevice(group, {self.device(), self.signingKey().publicKey().raw(), "macos", 30, 0, false, false, {}});
    for (unsigned n = 2; n <= 8; ++n) relay.seedDevice(group, {testing::uuidOf(n), Bytes(32, 1), "ios", 30, 0, false, false, {}});
  }
};

void signedDeviceStatus(benchmark::State& state) {
  Loopback loopback;
  loopback.client.deviceStatus(loopback.group, loopback.self, kNow);  // opens the connection
  for (auto _ : state) {
    benchmark::DoNotOptimize(loopback.client.deviceStatus(loopback.group, loopback.self, kNow));
  }
}
BENCHMARK(signedDeviceStatus)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void cappedLargeReply(benchmark::State& state) {
  Loopback loopback;
  const std::size_t size = 8 * 1024 * 1024;
  const std::string reply(size, 'x');
  loopback.server.route("POST", "/v1/large", [&](const auto&) { return testing::Reply{200, reply}; });
  for (auto _ : state) {
    benchmark::DoNotOptimize(loopback.client.request("POST", {"v1", "large"}, {}, kRelayResponseCap));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(cappedLargeReply)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
