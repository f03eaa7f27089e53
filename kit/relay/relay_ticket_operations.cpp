#include "kit/identity/pairing/pairing_error.h"
#include "kit/relay/relay_client.h"
#include "kit/relay/relay_client_error.h"
#include "platform/encoding/base64.h"
#include "platform/failure.h"
#include "platform/json/json_members.h"
#include "platform/json/json_read.h"

namespace quillix {

QuickPairTicket RelayClient::createTicket(const DeviceInvitation& invitation, const encoding::Uuid& ticket,
                                          ByteView secretHash, std::uint64_t expiresAt,
                                          const DeviceIdentity& identity, std::uint64_t now) const {
  const std::string body = json::write({{"ticket", ticket.text()},
                                        {"secretHash", encoding::base64(secretHash)},
                                        {"invitation", invitation.toJson()},
                                        {"expiresAt", expiresAt}});
  const QuickPairTicket answer =
      QuickPairTicket::decode(rpc(invitation.anchor.group, identity, RelayOperation::createTicket, viewOf(body), now));
  if (answer.ticket != ticket || answer.expiresAt <= now || answer.expiresAt > expiresAt ||
      !QuickPairTicket::isAccessCode(answer.code)) {
    throw RelayClientFailure(RelayClientError::invalidResponse);
  }
  return answer;
}

void RelayClient::cancelTicket(const encoding::Uuid& ticket, const encoding::Uuid& group,
                               const DeviceIdentity& identity, std::uint64_t now) const {
  const std::string body = json::write({{"ticket", ticket.text()}});
  accepted(rpc(group, identity, RelayOperation::cancelTicket, viewOf(body), now), std::nullopt);
}

std::vector<QuickPairClaim> RelayClient::quickClaims(const encoding::Uuid& group, const DeviceIdentity& owner,
                                                     std::uint64_t now) const {
  const json::Value reply = json::parseMembers(rpc(group, owner, RelayOperation::quickClaims, {}, now),
                                               {{"claims", json::Kept::list, QuickPairClaim::readMembers}});
  std::vector<QuickPairClaim> claims;
  for (const json::Value& element : json::asArray(json::member(reply, "claims"))) {
    claims.push_back(QuickPairClaim::fromJson(element));
  }
  if (claims.size() > kMaximumQuickClaims) throw RelayClientFailure(RelayClientError::invalidResponse);
  for (const QuickPairClaim& claim : claims) {
    claim.request.validate(now);
    if (now >= claim.expiresAt) fail(PairingError::expired);
  }
  return claims;
}

DeviceInvitation RelayClient::claimTicket(const std::string& code, const PairRequest& request) const {
  return claimTicketBody({{"code", code}, {"request", request.toJson()}});
}

DeviceInvitation RelayClient::claimTicket(const QuickPairQR& qr, const PairRequest& request) const {
  return claimTicketBody(
      {{"ticket", qr.ticket.text()}, {"secret", encoding::base64(qr.secret)}, {"request", request.toJson()}});
}

DeviceInvitation RelayClient::claimTicketBody(const json::Value& body) const {
  const std::string text = json::write(body);
  const json::Value reply = json::parseMembers(request("POST", {"v1", "pairing", "claim"}, viewOf(text), kClaimResponseCap),
                                               {{"invitation", json::Kept::object, DeviceInvitation::readMembers}});
  const DeviceInvitation invitation = DeviceInvitation::fromJson(json::member(reply, "invitation"));
  if (invitation.endpoint.text() != endpoint_.text()) throw RelayClientFailure(RelayClientError::invalidResponse);
  invitation.link(true);
  return invitation;
}

}  // namespace quillix
