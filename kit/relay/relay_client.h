#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/identity/device_identity.h"
#include "kit/identity/pairing/device_invitation.h"
#include "kit/identity/pairing/pair_request.h"
#include "kit/identity/pairing/pairing_challenge.h"
#include "kit/identity/pairing/quick_pair_claim.h"
#include "kit/identity/pairing/quick_pair_qr.h"
#include "kit/identity/pairing/quick_pair_ticket.h"
#include "kit/relay/admission_bundle.h"
#include "kit/relay/device_group_status.h"
#include "kit/relay/member_change_bundle.h"
#include "kit/relay/relay_operation.h"
#include "kit/relay/relay_sync_transport.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/http/http_exchange.h"
#include "platform/url/url.h"

namespace quillix {
class VerifiedMembership;
}

namespace quillix {

inline constexpr std::size_t kRelayResponseCap = 8388608;

// The client of a device group's relay: an endpoint that passed the endpoint
// rule, nothing else. Every exchange runs on the relay lane.
class RelayClient final : public RelaySyncTransport {
 public:
  // `RelayClientError::invalidEndpoint` when the endpoint fails the rule.
  RelayClient(Url endpoint, bool allowLoopbackHTTP);

  const Url& endpoint() const { return endpoint_; }

  void registerProfile(const encoding::Uuid& group, const DeviceIdentity& identity, const std::string& kind,
                       std::uint64_t now) const;
  DeviceGroupStatus deviceStatus(const encoding::Uuid& group, const DeviceIdentity& identity,
                                 std::uint64_t now) const;
  // Outside 1…90: `MembershipError::malformed`, and nothing is sent.
  void setIdleDays(int days, const encoding::Uuid& group, const DeviceIdentity& identity, std::uint64_t now) const;
  void leaveGroup(const encoding::Uuid& group, const DeviceIdentity& identity, std::uint64_t now) const;

  // Plain requests: the body is the signed object itself, checked with its
  // own validator before anything is sent; the answer is an acceptance.
  void registerGroup(const VerifiedMembership& membership) const;  // POST v1/groups
  void publishMembership(const VerifiedMembership& membership) const;  // the one PUT
  // The wire goes out unchanged; the acceptance must name its event.
  void push(ByteView wire) const override;
  void publishKey(const WrappedGroupKey& package) const;
  void publishAdmission(const AdmissionBundle& bundle) const;
  // Only the statement and the packages travel; the local package never does.
  void publishMemberChange(const MemberChangeBundle& bundle) const;

  // Signed operations. The statement is normalised, not verified.
  SignedMembership membership(const encoding::Uuid& group, const DeviceIdentity& identity,
                              std::uint64_t now) const override;
  // Checked and decoded whole, neither opened nor verified.
  WrappedGroupKey keyPackage(const encoding::Uuid& group, const DeviceIdentity& identity,
                             std::uint64_t now) const override;
  // A mask outside 1…3 is `ReplicaStoreError::sharingDisabled` with no
  // request; more than 2 elements `invalidResponse`. Each wire is the
  // sorted-key encoding, never the relay's text. An element failing the
  // envelope's checks comes back without a wire when it names its event, and
  // fails the call when it does not.
  std::vector<PulledEvent> pull(const encoding::Uuid& group, const DeviceIdentity& identity, std::uint64_t now,
                                std::uint8_t domains) const override;
  // A pull answer's events as `pull` reads them, one element's text at a time.
  static std::vector<PulledEvent> pulledEvents(ByteView reply);
  static constexpr std::size_t kMaximumAcknowledged = 100;
  // More than kMaximumAcknowledged events is `invalidResponse` with no request.
  void acknowledge(const encoding::Uuid& group, const DeviceIdentity& identity,
                   const std::vector<encoding::Uuid>& events, std::uint64_t now) const override;

  // Pairing. Every request and claim the relay hands over is checked as
  // `PairRequest::validate` checks it, and the first failure fails the call.
  static constexpr std::size_t kMaximumPendingPairs = 8;
  static constexpr std::size_t kMaximumQuickClaims = 64;
  static constexpr std::size_t kClaimResponseCap = 8192;

  // A request whose canonical form fails is never sent.
  void submitPair(const PairRequest& request, const encoding::Uuid& group, const DeviceIdentity& identity,
                  std::uint64_t now) const;
  // Signed in the owner role.
  std::vector<PairRequest> pendingPairs(const encoding::Uuid& group, const DeviceIdentity& owner,
                                        std::uint64_t now) const;
  // Addressed to the group inside the challenge; sent whole.
  void publishChallenge(const PairingChallenge& challenge, const encoding::Uuid& session) const;
  // Shape only: the caller matches the challenge to its request.
  PairingChallenge pairChallenge(const encoding::Uuid& group, const encoding::Uuid& session,
                                 const DeviceIdentity& identity, std::uint64_t now) const;

  // The relay's ticket must be the one asked for, live at `now`, no longer
  // than asked, with a code of six ASCII digits.
  QuickPairTicket createTicket(const DeviceInvitation& invitation, const encoding::Uuid& ticket, ByteView secretHash,
                               std::uint64_t expiresAt, const DeviceIdentity& identity, std::uint64_t now) const;
  void cancelTicket(const encoding::Uuid& ticket, const encoding::Uuid& group, const DeviceIdentity& identity,
                    std::uint64_t now) const;
  // The claims of `owner`'s tickets, each also live at `now`.
  std::vector<QuickPairClaim> quickClaims(const encoding::Uuid& group, const DeviceIdentity& owner,
                                          std::uint64_t now) const;
  // Plain claims: the code goes out as typed; of the QR only the ticket and
  // its secret. The invitation answered must name this client's endpoint.
  DeviceInvitation claimTicket(const std::string& code, const PairRequest& request) const;
  DeviceInvitation claimTicket(const QuickPairQR& qr, const PairRequest& request) const;

  // The building blocks of the relay operations; not for other callers.

  // One JSON exchange below the endpoint: any status but 200 is
  // `httpStatus`, a body over `maximum` bytes `responseTooLarge`, a reply
  // that is not HTTP `invalidResponse`; network failures and cancellation
  // are the HTTP layer's own.
  Bytes request(const std::string& method, const std::vector<std::string>& path, ByteView body,
                std::size_t maximum, const http::CancellationToken* cancellation = nullptr) const;
  // The acceptance reply {"accepted", "event"?}: refused, or without the
  // expected event, is `invalidResponse`; undecodable JSON the reader's error.
  static void accepted(ByteView body, const std::optional<encoding::Uuid>& event);
  // Signs `body` as `operation` for the device and posts it to the group's "rpc" path.
  Bytes rpc(const encoding::Uuid& group, const DeviceIdentity& identity, RelayOperation operation, ByteView body,
            std::uint64_t now) const;

 private:
  DeviceInvitation claimTicketBody(const json::Value& body) const;

  Url endpoint_;
};

}  // namespace quillix
