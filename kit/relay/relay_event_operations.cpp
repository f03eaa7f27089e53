#include <exception>
#include <optional>
#include <string_view>

#include "kit/identity/envelope/secure_envelope.h"
#include "kit/identity/envelope/sync_security_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/relay/relay_client.h"
#include "kit/relay/relay_client_error.h"
#include "platform/failure.h"
#include "platform/json/json_error.h"
#include "platform/json/json_members.h"
#include "platform/json/json_read.h"
#include "platform/json/json_rewrite.h"
#include "platform/json/json_stream_read.h"

namespace quillix {

namespace {

const json::Value& member(const json::Value& reply, std::string_view key) {
  const json::Value* value = json::findMember(reply, key);
  if (value == nullptr) fail(json::JsonError::missingKey);
  return *value;
}

// The element's event when it names one that reads as a UUID.
std::optional<encoding::Uuid> namedEvent(std::string_view element) {
  json::Reader reader(element);
  if (reader.peek() != json::Reader::Kind::object) return std::nullopt;
  reader.beginObject();
  while (reader.nextMember()) {
    if (reader.key() != "event") {
      reader.skip();
      continue;
    }
    try {
      return json::next<encoding::Uuid>(reader);
    } catch (const Failure<json::JsonError>&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// An event as the relay's list holds it, re-written as the tree of its text
// would be and decoded from that; one that cannot be read is skipped if it
// names its event.
PulledEvent pulledEvent(std::string_view element) {
  try {
    const std::optional<std::string> written = json::writeWithin(element, SecureEnvelope::maximumWireBytes);
    // Longer than an envelope's wire: refused as decoding would refuse it.
    if (!written) fail(SyncSecurityError::invalidEnvelope);
    const Bytes wire = SecureEnvelope::decode(bytesOf(*written)).encoded();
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

// The events of a pull answer as its list streams by: only as many as an
// answer may hold are read, and what reading each came to waits until the
// list is known to be one and short enough.
class PulledEvents {
 public:
  bool add(std::string_view element) {
    if (++count_ > kMostEvents) return false;
    try {
      read_.push_back(pulledEvent(element));
    } catch (...) {
      if (!failure_) failure_ = std::current_exception();
    }
    return true;
  }

  std::vector<PulledEvent> take(const json::Value& answer) && {
    const json::Value& events = member(answer, "events");
    if (!events.is_array()) fail(json::JsonError::wrongType);
    if (count_ > kMostEvents) throw RelayClientFailure(RelayClientError::invalidResponse);
    if (failure_) std::rethrow_exception(failure_);
    return std::move(read_);
  }

 private:
  static constexpr std::size_t kMostEvents = 2;

  std::size_t count_ = 0;
  std::vector<PulledEvent> read_;
  std::exception_ptr failure_;
};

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

std::vector<PulledEvent> RelayClient::pulledEvents(ByteView reply) {
  PulledEvents events;
  const json::Value answer = json::parseMembers(
      reply, {}, {"events", [&](std::string_view element) { return events.add(element); }});
  return std::move(events).take(answer);
}

std::vector<PulledEvent> RelayClient::pull(const encoding::Uuid& group, const DeviceIdentity& identity,
                                           std::uint64_t now, std::uint8_t domains) const {
  if (domains < 1 || domains > 3) fail(ReplicaStoreError::sharingDisabled);
  const std::string body = "{\"limit\":2,\"domains\":" + std::to_string(domains) + "}";
  return pulledEvents(rpc(group, identity, RelayOperation::pull, viewOf(body), now));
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
