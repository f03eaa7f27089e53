#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"
#include "testing/loopback_https_server.h"

namespace quillix {
struct SignedActivityRequest;
}

namespace quillix::testing {

// The archive server's side of the RPC on a loopback server, with state
// per group that tests seed and read. Every request is checked (form,
// group, member, signature, fresh nonce, clock) and a failing one refused
// with 401 or 403 and a failure body naming why.
class FakeArchiveServer {
 public:
  struct Member {
    encoding::Uuid device;
    Bytes signingPublic;
    bool allPermissions = true;  // may set the group policy
  };
  struct Consent {
    std::uint64_t version = 0;
    bool enabled = false;
    std::vector<std::string> providers;
    std::vector<std::string> readers;  // UUID texts as received
  };
  struct HeldEvent {
    encoding::Uuid device;
    encoding::Uuid installation;
    std::uint64_t sequence = 0;
    std::string encoded;
  };
  // A refusal the test gives for one event.
  struct EventRefusal {
    int status = 409;
    std::string code = "event_conflict";
  };
  struct Group {
    std::vector<Member> members;
    bool enabled = true;
    std::uint64_t policyVersion = 0;
    std::int64_t retentionDays = 365;
    std::int64_t maxGroupBytes = 1'073'741'824;
    std::uint64_t membershipRevision = 1;
    std::int64_t maxBatchEvents = 128;
    std::int64_t maxEventBytes = 262'144;
    std::int64_t maxBodyBytes = 1'048'576;
    // The "transport" block of status replies; none: no such member.
    std::optional<std::vector<std::string>> requestEncodings = std::vector<std::string>{"gzip"};
    std::map<encoding::Uuid, Consent> consents{};    // per device
    std::map<encoding::Uuid, Bytes> delegates{};     // capture-delegate keys per device
    std::map<encoding::Uuid, HeldEvent> events{};    // per event
    std::map<encoding::Uuid, EventRefusal> refusedEvents{};
    std::uint64_t highWatermark = 0;
  };

  static constexpr std::uint64_t kClockWindow = 300;
  static constexpr std::size_t kMaxInflatedBytes = 1'048'576;

  // Serves POST {basePath}/v1/activity/rpc.
  explicit FakeArchiveServer(LoopbackHttpsServer& server, std::string basePath = "");

  void seedGroup(const encoding::Uuid& id, Group group);
  Group group(const encoding::Uuid& id) const;
  // Changes a group's state in place, under the fake's lock.
  void change(const encoding::Uuid& id, const std::function<void(Group&)>& edit);
  // The fake's own clock, against which "issuedAt" is checked.
  void setClock(std::uint64_t now);
  // Rewrites every envelope of an accepted request before it is sent: the
  // hostile server's switch (another version, group, batch, …).
  // It runs under the fake's lock: it must not call the fake.
  void rewriteReplies(std::function<void(json::Value& envelope)> rewrite);

  // The route of the RPC, for fault injection.
  std::string rpcPattern() const { return basePath_ + "/v1/activity/rpc"; }
  // The codes of refused requests, in order.
  std::vector<std::string> refusals() const;

 private:
  Reply rpc(const LoggedRequest& request);
  Reply refuse(int status, const std::string& code);
  Reply answer(const SignedActivityRequest& request, Group& group);
  Reply status(const SignedActivityRequest& request, Group& group);
  Reply groupPolicy(const SignedActivityRequest& request, Group& group, const json::Value& body);
  Reply deviceConsent(const SignedActivityRequest& request, Group& group, const json::Value& body);
  Reply registerDelegate(const SignedActivityRequest& request, Group& group, const json::Value& body);
  Reply ingest(const SignedActivityRequest& request, Group& group, const json::Value& body);
  Reply envelope(const SignedActivityRequest& request, json::Value result, json::Value extra = json::Value::object());

  std::string basePath_;
  mutable std::mutex lock_;
  std::map<encoding::Uuid, Group> groups_;
  std::set<encoding::Uuid> nonces_;
  std::vector<std::string> refusals_;
  std::uint64_t clock_ = 0;
  std::function<void(json::Value&)> rewrite_;
};

}  // namespace quillix::testing
