#include "testing/fake_relay.h"

#include <stdexcept>

#include "kit/relay/device_group_status.h"
#include "kit/relay/signed_relay_request.h"
#include "platform/crypto/ed25519.h"
#include "platform/json/json.h"
#include "platform/json/json_read.h"
#include "testing/group_path.h"

namespace quillix::testing {
namespace {

const std::string kAccepted = R"({"accepted":true})";

}  // namespace

FakeRelay::FakeRelay(LoopbackHttpsServer& server, std::string basePath) : basePath_(std::move(basePath)) {
  server.route("POST", rpcPattern(), [this](const LoggedRequest& request) { return rpc(request); });
  server.route("POST", basePath_ + "/v1/groups", [this](const LoggedRequest& request) { return registerGroup(request); });
  server.route("PUT", basePath_ + "/v1/groups/[^/]+/membership",
               [this](const LoggedRequest& request) { return replaceStatement(request, "membership"); });
  for (const char* tail : {"change", "admission"}) {
    server.route("POST", basePath_ + "/v1/groups/[^/]+/" + tail,
                 [this, tail](const LoggedRequest& request) { return replaceStatement(request, tail); });
  }
  server.route("POST", basePath_ + "/v1/groups/[^/]+/keys", [this](const LoggedRequest& request) { return publishKey(request); });
  server.route("POST", basePath_ + "/v1/groups/[^/]+/events", [this](const LoggedRequest& request) { return push(request); });
  server.route("POST", basePath_ + "/v1/groups/[^/]+/pair-challenge",
               [this](const LoggedRequest& request) { return publishChallenge(request); });
  server.route("POST", basePath_ + "/v1/pairing/claim", [this](const LoggedRequest& request) { return claimTicket(request); });
}

void FakeRelay::seedGroup(const encoding::Uuid& group, const encoding::Uuid& ownerID, Bytes ownerPublic) {
  std::lock_guard guard(lock_);
  groups_[group] = Group{ownerID, std::move(ownerPublic), {}};
}

void FakeRelay::seedDevice(const encoding::Uuid& group, Device device) {
  std::lock_guard guard(lock_);
  groups_.at(group).devices.push_back(std::move(device));
}

void FakeRelay::setDevice(const encoding::Uuid& group, const Device& device) {
  std::lock_guard guard(lock_);
  Device* held = findDevice(groups_.at(group), device.id);
  if (held == nullptr) throw std::invalid_argument("fake relay: no such device");
  *held = device;
}

FakeRelay::Group FakeRelay::group(const encoding::Uuid& group) const {
  std::lock_guard guard(lock_);
  return groups_.at(group);
}

void FakeRelay::setClock(std::uint64_t now) {
  std::lock_guard guard(lock_);
  clock_ = now;
}

void FakeRelay::answerStatusWithGroup(const encoding::Uuid& group, const encoding::Uuid& other) {
  std::lock_guard guard(lock_);
  statusFrom_[group] = other;
}

std::vector<std::string> FakeRelay::refusals() const {
  std::lock_guard guard(lock_);
  return refusals_;
}

FakeRelay::Device* FakeRelay::findDevice(Group& group, const encoding::Uuid& device) {
  for (Device& held : group.devices) {
    if (held.id == device) return &held;
  }
  return nullptr;
}

Reply FakeRelay::refuse(const std::string& why) {
  refusals_.push_back(why);
  return Reply{403, json::write({{"error", why}})};
}

void FakeRelay::onSignedRequest(std::function<void()> hook) {
  std::lock_guard guard(lock_);
  onSignedRequest_ = std::move(hook);
}

Reply FakeRelay::rpc(const LoggedRequest& http) {
  std::function<void()> hook;
  {
    std::lock_guard guard(lock_);
    hook = onSignedRequest_;
  }
  if (hook) hook();
  std::lock_guard guard(lock_);
  SignedRelayRequest request;
  try {
    request = SignedRelayRequest::fromJson(json::parse(http.body));
  } catch (const std::exception&) {
    return refuse("json");
  }
  if (request.version != 1) return refuse("version");
  if (request.body.size() > kSignedRelayRequestBodyLimit) return refuse("body");
  if (groupOfPath(http.path, basePath_, "rpc") != request.group) return refuse("group");
  const auto held = groups_.find(request.group);
  if (held == groups_.end()) return refuse("group");
  Group& group = held->second;
  Bytes signingPublic;
  if (request.operation == RelayOperation::pendingPairs) {
    if (request.sender != group.ownerID) return refuse("sender");
    signingPublic = group.ownerPublic;
  } else if (isJoinerOperation(request.operation)) {
    const auto key = joinerKey(request);
    if (!key) return refuse("sender");
    signingPublic = *key;
  } else {
    const Device* sender = findDevice(group, request.sender);
    if (sender == nullptr) return refuse("sender");
    // A removed device may still learn of its removal and confirm it.
    const bool departedMayAsk = request.operation == RelayOperation::deviceStatus ||
                                request.operation == RelayOperation::membership ||
                                request.operation == RelayOperation::leaveGroup;
    if (sender->departed && !departedMayAsk) return refuse("departed");
    signingPublic = sender->signingPublic;
  }
  if (!crypto::Ed25519PublicKey::fromRaw(signingPublic).isValidSignature(request.signature, request.canonical())) {
    return refuse("signature");
  }
  const std::uint64_t distance = request.issuedAt > clock_ ? request.issuedAt - clock_ : clock_ - request.issuedAt;
  if (distance > kClockWindow) return refuse("clock");
  if (!nonces_.insert(request.nonce).second) return refuse("replay");

  if (hostility_.refused.contains(request.operation)) return refuse("hostile");
  try {
    if (request.operation == RelayOperation::pendingPairs || isJoinerOperation(request.operation)) {
      return answerPairing(request, group);
    }
    return answer(request, group, *findDevice(group, request.sender));
  } catch (const std::exception&) {
    return Reply{400, R"({"error":"body"})"};
  }
}

Reply FakeRelay::answer(const SignedRelayRequest& request, Group& group, Device& sender) {
  switch (request.operation) {
    case RelayOperation::registerProfile:
      sender.kind = json::read<std::string>(json::parse(request.body), "kind");
      return Reply{200, kAccepted};
    case RelayOperation::deviceStatus: {
      const auto from = statusFrom_.find(request.group);
      const Group& table = from == statusFrom_.end() ? group : groups_.at(from->second);
      DeviceGroupStatus status{sender.departed, sender.reason, {}};
      for (const Device& device : table.devices) {
        status.devices.push_back(GroupDeviceStatus{device.id, device.kind, device.idleDays, device.lastSeen,
                                                   device.inactive, device.id == sender.id});
      }
      return Reply{200, json::write(status.toJson())};
    }
    case RelayOperation::idlePolicy: {
      const auto days = json::read<std::int64_t>(json::parse(request.body), "idleDays");
      if (days < 1 || days > 90) return Reply{400, R"({"error":"idleDays"})"};
      sender.idleDays = days;
      return Reply{200, kAccepted};
    }
    case RelayOperation::createTicket:
    case RelayOperation::cancelTicket:
    case RelayOperation::quickClaims:
      return answerTicket(request, group, sender);
    case RelayOperation::leaveGroup:
      sender.departed = true;
      sender.reason = "left";
      return Reply{200, kAccepted};
    default:
      return answerGroupOperation(request, group, sender);
  }
}

}  // namespace quillix::testing
