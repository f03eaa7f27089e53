#include "kit/identity/pairing/pairing_error.h"
#include "kit/relay/relay_client.h"
#include "kit/relay/relay_client_error.h"
#include "kit/relay/signed_relay_request.h"
#include "platform/failure.h"
#include "platform/json/json_members.h"
#include "platform/json/json_read.h"

namespace quillix {

void RelayClient::submitPair(const PairRequest& request, const encoding::Uuid& group, const DeviceIdentity& identity,
                             std::uint64_t now) const {
  request.canonical();
  const std::string body = json::write(request.toJson());
  accepted(rpc(group, identity, RelayOperation::submitPair, viewOf(body), now), std::nullopt);
}

std::vector<PairRequest> RelayClient::pendingPairs(const encoding::Uuid& group, const DeviceIdentity& owner,
                                                   std::uint64_t now) const {
  const std::string signedRequest =
      SignedRelayRequest::sign(group, owner.ownerID(), owner.ownerSigningKey(), RelayOperation::pendingPairs, {}, now)
          .encoded();
  const json::Value reply =
      json::parseMembers(request("POST", {"v1", "groups", group.text(), "rpc"}, viewOf(signedRequest), kRelayResponseCap),
                         {{"requests", json::Kept::list, PairRequest::readMembers}});
  const json::Value& listed = json::asArray(json::member(reply, "requests"));
  std::vector<PairRequest> requests;
  for (const json::Value& element : listed) requests.push_back(PairRequest::fromJson(element));
  if (requests.size() > kMaximumPendingPairs) throw RelayClientFailure(RelayClientError::invalidResponse);
  for (const PairRequest& pending : requests) pending.validate(now);
  return requests;
}

void RelayClient::publishChallenge(const PairingChallenge& challenge, const encoding::Uuid& session) const {
  const encoding::Uuid& group = challenge.packageTemplate().membership.group;
  const std::string body = json::write({{"session", session.text()}, {"challenge", challenge.toJson()}});
  accepted(request("POST", {"v1", "groups", group.text(), "pair-challenge"}, viewOf(body), kRelayResponseCap),
           std::nullopt);
}

PairingChallenge RelayClient::pairChallenge(const encoding::Uuid& group, const encoding::Uuid& session,
                                            const DeviceIdentity& identity, std::uint64_t now) const {
  const std::string body = json::write({{"session", session.text()}});
  const json::Value reply = json::parseMembers(rpc(group, identity, RelayOperation::pairChallenge, viewOf(body), now),
                                               {{"challenge", json::Kept::object, PairingChallenge::readMembers}});
  // Read as a package first, so that a sealed key or a signed statement is
  // refused before anything else of the challenge is looked at.
  const WrappedGroupKey packageTemplate =
      WrappedGroupKey::fromJson(json::member(json::member(reply, "challenge"), "template"));
  if (!packageTemplate.sealedKey.empty() || !packageTemplate.membership.signature.empty()) {
    fail(PairingError::malformed);
  }
  return PairingChallenge::decode(PairingChallenge(packageTemplate).encoded());
}

}  // namespace quillix
