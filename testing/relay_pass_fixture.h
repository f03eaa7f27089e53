#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/identity/envelope/secure_envelope.h"
#include "kit/relay/relay_client.h"
#include "kit/relay/relay_sync_pass.h"
#include "kit/relay/signed_relay_request.h"
#include "platform/json/json.h"
#include "platform/json/json_read.h"
#include "testing/identity_fixtures.h"
#include "testing/relay_group_devices.h"

namespace quillix::testing {

// The real client, with something of the test's own run right after the
// pull returned: what no relay can be made to time.
class PullHookTransport final : public RelaySyncTransport {
 public:
  explicit PullHookTransport(const RelayClient& client) : client_(client) {}

  SignedMembership membership(const encoding::Uuid& g, const DeviceIdentity& i, std::uint64_t n) const override {
    return client_.membership(g, i, n);
  }
  WrappedGroupKey keyPackage(const encoding::Uuid& g, const DeviceIdentity& i, std::uint64_t n) const override {
    return client_.keyPackage(g, i, n);
  }
  void push(ByteView wire) const override { client_.push(wire); }
  std::vector<PulledEvent> pull(const encoding::Uuid& g, const DeviceIdentity& i, std::uint64_t n,
                                std::uint8_t domains) const override {
    auto pulled = client_.pull(g, i, n, domains);
    if (afterPull) afterPull();
    return pulled;
  }
  void acknowledge(const encoding::Uuid& g, const DeviceIdentity& i, const std::vector<encoding::Uuid>& events,
                   std::uint64_t n) const override {
    client_.acknowledge(g, i, events, n);
  }

  std::function<void()> afterPull;

 private:
  const RelayClient& client_;
};

// The two-device relay group with the passes of each device and what the
// tests read back from the relay and the replicas.
class RelayPassTest : public ::testing::Test, public RelayGroupDevices {
 public:
  static constexpr SyncConsent kBoth{true, true};

  SyncPassResult passA(SyncConsent consent = kBoth) {
    return RelaySyncPass::run(id, replicaA, *a.vault, client, consent, kNow);
  }
  SyncPassResult passB(SyncConsent consent = kBoth, std::uint64_t at = kNow,
                       const RelaySyncTransport* transport = nullptr) {
    return RelaySyncPass::run(id, replicaB, *b.vault, transport ? *transport : client, consent, at);
  }
  // A clip queued at A.
  void clip(const std::string& text, unsigned event) {
    replicaA.enqueue(bytesOf(text), SyncDomain::clipboard, id, true, kNow, uuidOf(event));
  }
  // The wire of an event queued at A, as the relay would get it.
  std::string queuedAtA(const encoding::Uuid& event) {
    for (const Bytes& wire : replicaA.pendingMessages(id, {SyncDomain::learning, SyncDomain::clipboard}, kNow)) {
      if (SecureEnvelope::decode(wire).event == event) return quillix::textOf(wire);
    }
    ADD_FAILURE() << "not queued at A: " << event.text();
    return {};
  }
  std::vector<std::string> clipsAtB() {
    std::vector<std::string> out;
    for (const auto& item : replicaB.clipboard(id, kNow)) out.push_back(item.text);
    return out;
  }
  std::vector<encoding::Uuid> queuedForB() const {
    std::vector<encoding::Uuid> out;
    auto held = relay.group(id);
    for (const auto& queued : held.queues[b.identity.device()]) out.push_back(queued.event);
    return out;
  }
  std::size_t outboxOfB() {
    return replicaB.pendingMessages(id, {SyncDomain::learning, SyncDomain::clipboard}, kNow).size();
  }
  std::vector<std::string> requestsOf(const std::string& path) const {
    std::vector<std::string> out;
    for (const auto& request : server.log()) {
      if (request.path.ends_with(path)) out.push_back(request.body);
    }
    return out;
  }
  // The operations of the signed requests since the log was cleared, in order.
  std::vector<RelayOperation> operations() const {
    std::vector<RelayOperation> out;
    for (const auto& body : requestsOf("/rpc")) out.push_back(SignedRelayRequest::fromJson(json::parse(body)).operation);
    return out;
  }
  // The events of each acknowledgement since the log was cleared, in order.
  std::vector<std::vector<encoding::Uuid>> acknowledgements() const {
    std::vector<std::vector<encoding::Uuid>> out;
    for (const auto& body : requestsOf("/rpc")) {
      const auto request = SignedRelayRequest::fromJson(json::parse(body));
      if (request.operation != RelayOperation::acknowledge) continue;
      const json::Value listed = json::parse(request.body);
      out.emplace_back();
      for (const auto& event : listed.at("events")) out.back().push_back(json::read<encoding::Uuid>(event));
    }
    return out;
  }
};

}  // namespace quillix::testing
