#include <algorithm>

#include "kit/identity/envelope/secure_envelope.h"
#include "kit/identity/membership/membership_anchor.h"
#include "kit/identity/membership/verified_membership.h"
#include "kit/relay/signed_relay_request.h"
#include "platform/json/json.h"
#include "platform/json/json_read.h"
#include "testing/fake_relay.h"
#include "testing/group_path.h"

namespace quillix::testing {

namespace {

const std::string kAccepted = R"({"accepted":true})";
const Reply kConflict{409, R"({"error":"membership"})"};
const Reply kNoGroup{404, R"({"error":"group"})"};

const Reply kUnavailable{503, R"({"error":"unavailable"})"};

MembershipAnchor anchorOf(const SignedMembership& statement) {
  return {statement.group, statement.ownerID, statement.ownerPublic};
}

// The object's members in reverse byte order of their keys.
std::string reversedMembers(const std::string& element) {
  const json::Value object = json::parse(element);
  std::string text;
  for (auto member = object.crbegin(); member != object.crend(); ++member) {
    text += (text.empty() ? "{" : ",") + json::write(member.key()) + ":" + json::write(member.value());
  }
  return text + "}";
}

}  // namespace

void FakeRelay::deliver(const encoding::Uuid& group, const encoding::Uuid& device, Queued queued) {
  std::lock_guard guard(lock_);
  groups_.at(group).queues[device].push_back(std::move(queued));
}

FakeRelay::Group* FakeRelay::registered(const std::optional<encoding::Uuid>& id) {
  const auto held = id ? groups_.find(*id) : groups_.end();
  return held == groups_.end() || !held->second.statement ? nullptr : &held->second;
}

void FakeRelay::setHostility(Hostility hostility) {
  std::lock_guard guard(lock_);
  hostility_ = std::move(hostility);
}

void FakeRelay::setPackage(const encoding::Uuid& group, const WrappedGroupKey& package) {
  std::lock_guard guard(lock_);
  groups_.at(group).packages.insert_or_assign(package.recipient, package);
}

void FakeRelay::follow(Group& group, const SignedMembership& statement) {
  for (Device& device : group.devices) {
    const bool listed = std::ranges::any_of(statement.members, [&](const auto& m) { return m.device == device.id; });
    if (!listed && !device.departed) {
      device.departed = true;
      device.reason = "removed";
    }
  }
  for (const GroupMember& member : statement.members) {
    if (findDevice(group, member.device) == nullptr) {
      group.devices.push_back({member.device, member.signingPublic, "", 30, 0, false, false, {}});
    }
  }
  group.statement = statement;
}

void FakeRelay::keepPackage(Group& group, WrappedGroupKey package) {
  package.membership = *group.statement;
  group.packages[package.recipient] = std::move(package);
}

Reply FakeRelay::registerGroup(const LoggedRequest& request) {
  std::lock_guard guard(lock_);
  try {
    const SignedMembership statement = SignedMembership::decode(bytesOf(request.body));
    anchorOf(statement).verify(statement);
    Group group{statement.ownerID, statement.ownerPublic, {}, {}, {}, {}};
    follow(group, statement);
    groups_[statement.group] = std::move(group);
    return Reply{200, kAccepted};
  } catch (const std::exception&) {
    return Reply{400, R"({"error":"membership"})"};
  }
}

Reply FakeRelay::replaceStatement(const LoggedRequest& request, const std::string& tail) {
  std::lock_guard guard(lock_);
  if (hostility_.unavailable.contains(tail)) return Reply{503, R"({"error":"unavailable"})"};
  const auto id = groupOfPath(request.path, basePath_, tail);
  Group* found = registered(id);
  if (found == nullptr) return kNoGroup;
  Group& group = *found;
  json::Value body;
  SignedMembership statement;
  try {
    body = json::parse(request.body);
    statement = SignedMembership::fromJson(tail == "membership" ? body : body.at("membership"));
  } catch (const std::exception&) {
    return Reply{400, R"({"error":"body"})"};
  }
  // A rollback or another owner's statement does not replace the stored one.
  try {
    const MembershipAnchor anchor{*id, group.ownerID, group.ownerPublic};
    const VerifiedMembership current = anchor.verify(*group.statement);
    anchor.verify(statement, &current);
  } catch (const std::exception&) {
    return kConflict;
  }
  follow(group, statement);
  if (tail == "admission") keepAdmissionChallenge(body, statement);
  if (tail != "membership") {
    for (const auto& element : body.at("packages")) {
      json::Value whole = element;
      whole["membership"] = statement.toJson();
      keepPackage(group, WrappedGroupKey::fromJson(whole));
    }
  }
  return Reply{200, kAccepted};
}

Reply FakeRelay::publishKey(const LoggedRequest& request) {
  std::lock_guard guard(lock_);
  const auto id = groupOfPath(request.path, basePath_, "keys");
  Group* found = registered(id);
  if (found == nullptr) return kNoGroup;
  try {
    keepPackage(*found, WrappedGroupKey::decode(bytesOf(request.body)));
  } catch (const std::exception&) {
    return Reply{400, R"({"error":"package"})"};
  }
  return Reply{200, kAccepted};
}

Reply FakeRelay::push(const LoggedRequest& request) {
  std::lock_guard guard(lock_);
  const auto id = groupOfPath(request.path, basePath_, "events");
  Group* found = registered(id);
  if (found == nullptr) return kNoGroup;
  Group& group = *found;
  SecureEnvelope envelope;
  try {
    envelope = SecureEnvelope::decode(bytesOf(request.body));
  } catch (const std::exception&) {
    return Reply{400, R"({"error":"envelope"})"};
  }
  const auto& members = group.statement->members;
  const bool isMember = std::ranges::any_of(members, [&](const auto& m) { return m.device == envelope.sender; });
  if (envelope.group != *id || !isMember) return Reply{403, R"({"error":"sender"})"};
  for (const GroupMember& member : members) {
    if (member.device == envelope.sender) continue;
    group.queues[member.device].push_back({envelope.event, static_cast<std::uint8_t>(envelope.domain), request.body});
  }
  if (hostility_.failPushAfterQueueing) return kUnavailable;
  return Reply{200, json::write({{"accepted", true}, {"event", envelope.event.text()}})};
}

Reply FakeRelay::answerGroupOperation(const SignedRelayRequest& request, Group& group, Device& sender) {
  switch (request.operation) {
    case RelayOperation::membership: {
      const auto& statement = hostility_.statement ? hostility_.statement : group.statement;
      if (!statement) return kNoGroup;
      return Reply{200, json::write({{"membership", statement->toJson()}})};
    }
    case RelayOperation::keyPackage: {
      const auto package = group.packages.find(sender.id);
      if (package == group.packages.end()) return Reply{404, R"({"error":"package"})"};
      return Reply{200, json::write({{"package", package->second.toJson()}})};
    }
    case RelayOperation::pull:
      return pull(request, group, sender);
    case RelayOperation::acknowledge:
      return acknowledge(request, group, sender);
    default:
      return Reply{404, R"({"error":"operation"})"};
  }
}

Reply FakeRelay::pull(const SignedRelayRequest& request, Group& group, const Device& sender) const {
  const auto mask = json::read<std::uint8_t>(json::parse(request.body), "domains");
  std::string events;
  std::size_t taken = 0;
  for (const Queued& queued : group.queues[sender.id]) {
    if (taken == 2 && !hostility_.ignoreLimit) break;
    if ((queued.domain & mask) == 0 && !hostility_.ignoreMask) continue;
    events += (taken++ == 0 ? "" : ",") + (hostility_.reorderKeys ? reversedMembers(queued.element) : queued.element);
  }
  return Reply{200, R"({"events":[)" + events + "]}"};
}

Reply FakeRelay::acknowledge(const SignedRelayRequest& request, Group& group, const Device& sender) const {
  if (hostility_.failAcknowledge) return kUnavailable;
  const json::Value listed = json::parse(request.body).at("events");
  if (listed.size() > 100) return Reply{400, R"({"error":"events"})"};
  if (hostility_.keepAcknowledged) return Reply{200, kAccepted};
  auto& queue = group.queues[sender.id];
  for (const auto& event : listed) {
    const auto id = json::read<encoding::Uuid>(event);
    std::erase_if(queue, [&](const Queued& queued) { return queued.event == id; });
  }
  return Reply{200, kAccepted};
}

}  // namespace quillix::testing
