#include "kit/identity/envelope/secure_envelope.h"
#include "kit/identity/envelope/sync_security_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/relay/relay_client.h"
#include "kit/relay/relay_client_error.h"
#include "platform/failure.h"
#include "platform/json/json_error.h"
#include "platform/json/json_members.h"
#include "platform/json/json_read.h"

namespace quillix {

namespace {

const json::Value& member(const json::Value& reply, std::string_view key) {
  const json::Value* value = json::findMember(reply, key);
  if (value == nullptr) fail(json::JsonError::missingKey);
  return *value;
}

// The element's event when it names one that reads as a UUID.
std::optional<encoding::Uuid> namedEvent(const json::Value& element) {
  if (!element.is_object()) return std::nullopt;
  const json::Value* event = json::findMember(element, "event");
  if (event == nullptr) return std::nullopt;
  try {
    return json::read<encoding::Uuid>(*event);
  } catch (const Failure<json::JsonError>&) {
    return std::nullopt;
  }
}

PulledEvent pulledEvent(const json::Value& element) {
  try {
    const Bytes wire = SecureEnvelope::decode(bytesOf(json::write(element))).encoded();
    const SecureEnvelope envelope = SecureEnvelope::decode(wire);
    return {envelope.event, wire};
  } catch (const Failure<SyncSecurityError>&) {
    if (auto event = namedEvent(element)) return {*event, std::nullopt};
    throw;
  } catch (const Failure<json::JsonError>&) {
    if (auto event = namedEvent(element)) return {*event, std::nullopt};
    throw;
  }
}

}  // namespace

SignedMembership RelayClient::membership(const encoding::Uuid& group, const DeviceIdentity& identity,
                                         std::uint64_t now) const {
  const json::Value reply = json::parseMembers(rpc(group, identity, RelayOperation::membership, {}, now),
                                               {{"membership", json::Kept::object, SignedMembership::readMembers}});
  return SignedMembership::decode(SignedMembership::fromJson(member(reply, "membership")).encoded());
}

WrappedGroupKey RelayClient::keyPackage(const encoding::Uuid& group, const DeviceIdentity& identity,
                                        std::uint64_t now) const {
  const json::Value reply = json::parseMembers(rpc(group, identity, RelayOperation::keyPackage, {}, now),
                                               {{"package", json::Kept::object, WrappedGroupKey::readMembers}});
  return WrappedGroupKey::decode(WrappedGroupKey::fromJson(member(reply, "package")).encoded());
}

std::vector<PulledEvent> RelayClient::pull(const encoding::Uuid& group, const DeviceIdentity& identity,
                                           std::uint64_t now, std::uint8_t domains) const {
  if (domains < 1 || domains > 3) fail(ReplicaStoreError::sharingDisabled);
  const std::string body = "{\"limit\":2,\"domains\":" + std::to_string(domains) + "}";
  const json::Value reply = json::parseMembers(rpc(group, identity, RelayOperation::pull, viewOf(body), now), {"events"});
  const json::Value& events = member(reply, "events");
  if (!events.is_array()) fail(json::JsonError::wrongType);
  if (events.size() > 2) throw RelayClientFailure(RelayClientError::invalidResponse);
  std::vector<PulledEvent> pulled;
  for (const auto& element : events) pulled.push_back(pulledEvent(element));
  return pulled;
}

void RelayClient::acknowledge(const encoding::Uuid& group, const DeviceIdentity& identity,
                              const std::vector<encoding::Uuid>& events, std::uint64_t now) const {
  if (events.size() > kMaximumAcknowledged) throw RelayClientFailure(RelayClientError::invalidResponse);
  json::Value list = json::Value::array();
  for (const auto& event : events) list.push_back(event.text());
  const std::string body = json::write(json::Value{{"events", std::move(list)}});
  accepted(rpc(group, identity, RelayOperation::acknowledge, viewOf(body), now), std::nullopt);
}

}  // namespace quillix
