#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/identity/membership/membership_anchor.h"
#include "kit/identity/membership/signed_membership.h"
#include "kit/identity/pairing/pair_request.h"
#include "kit/identity/pairing/quick_pair_claim.h"
#include "kit/identity/pairing/wrapped_group_key.h"
#include "kit/relay/relay_operation.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"
#include "testing/loopback_https_server.h"

namespace quillix {
struct SignedRelayRequest;
}

namespace quillix::testing {

// The relay side of the device-group protocol, on a loopback server, with
// state the tests seed and read. Every signed request is checked and a
// failing one refused with 403.
class FakeRelay {
 public:
  struct Device {
    encoding::Uuid id;
    Bytes signingPublic;
    std::string kind;
    std::int64_t idleDays = 30;
    std::uint64_t lastSeen = 0;
    bool inactive = false;
    bool departed = false;
    std::optional<std::string> reason;
  };
  // One element waiting in a device's queue, as the relay will send it.
  struct Queued {
    encoding::Uuid event;
    std::uint8_t domain = 0;
    std::string element;
  };
  struct Group {
    encoding::Uuid ownerID;
    Bytes ownerPublic;
    std::vector<Device> devices;
    std::optional<SignedMembership> statement{};          // from "register" and later statements
    std::map<encoding::Uuid, WrappedGroupKey> packages{};  // per recipient, embedded statement put back
    std::map<encoding::Uuid, std::deque<Queued>> queues{};  // per recipient, oldest first
  };

  // Serves below `basePath` (the endpoint's own path, "" for none).
  explicit FakeRelay(LoopbackHttpsServer& server, std::string basePath = "");

  void seedGroup(const encoding::Uuid& group, const encoding::Uuid& ownerID, Bytes ownerPublic);
  void seedDevice(const encoding::Uuid& group, Device device);
  // Replaces one device's row as the relay keeps it (hostile answers included).
  void setDevice(const encoding::Uuid& group, const Device& device);
  Group group(const encoding::Uuid& group) const;
  // The relay's own clock, against which "issuedAt" is checked.
  void setClock(std::uint64_t now);
  // Answers device-status requests for `group` with the table of `other`.
  void answerStatusWithGroup(const encoding::Uuid& group, const encoding::Uuid& other);

  // Puts a raw element at the end of `device`'s queue, whatever it holds.
  void deliver(const encoding::Uuid& group, const encoding::Uuid& device, Queued queued);

  // Serves `package` to its recipient as it stands, embedded statement included.
  void setPackage(const encoding::Uuid& group, const WrappedGroupKey& package);

  // What a misbehaving relay does in place of the protocol, for every group.
  struct Hostility {
    std::optional<SignedMembership> statement{};  // `membership` answers this (a rollback, another owner's)
    bool ignoreLimit = false;                     // `pull` answers every queued event of the mask
    bool ignoreMask = false;                      // `pull` answers events of every domain
    bool reorderKeys = false;                     // each pulled element's members in reverse order
    bool keepAcknowledged = false;                // `acknowledge` is accepted and removes nothing
    bool failAcknowledge = false;                 // `acknowledge` answers 503 and removes nothing
    bool failPushAfterQueueing = false;           // `push` queues the event, then answers 503
    std::set<RelayOperation> refused{};           // these signed operations answer 403
    std::set<std::string> unavailable{};          // these plain statement requests ("change", "admission") answer 503, taking nothing
  };
  void setHostility(Hostility hostility);
  // Runs at the start of every signed request, outside the relay's lock:
  // lets a test hold an exchange open while it acts.
  void onSignedRequest(std::function<void()> hook);

  // The route of signed requests, for fault injection.
  std::string rpcPattern() const { return basePath_ + "/v1/groups/[^/]+/rpc"; }

  // Why the signed requests were refused, in order ("json", "version", …).
  std::vector<std::string> refusals() const;

  static constexpr std::uint64_t kClockWindow = 300;

  // Pairing. A joining device is no member yet: its signed requests verify
  // under the key of the join request it carries or, for its challenge,
  // under that of the request of the session it names.
  struct Ticket {
    encoding::Uuid group;
    encoding::Uuid creator;
    std::string code;
    Bytes secretHash;
    json::Value invitation;
    std::uint64_t expiresAt = 0;
    bool voided = false;
    int wrongTries = 0;  // wrong codes typed while it was open
  };
  // A ticket's code stops working after this many wrong codes: guessing is limited here.
  static constexpr int kCodeTries = 5;
  // The longest ticket the fake grants.
  static constexpr std::uint64_t kTicketLifetime = 300;

  std::vector<PairRequest> pairRequests(const encoding::Uuid& group) const;
  std::optional<Ticket> ticket(const encoding::Uuid& id) const;
  std::vector<QuickPairClaim> claims() const;
  // The code of the next ticket; random six digits otherwise.
  void setNextCode(std::string code);

  // What a misbehaving relay answers to pairing requests.
  struct PairingHostility {
    std::optional<std::string> code{};               // every ticket answer carries this code
    std::optional<std::uint64_t> ticketExpiresAt{};  // … and this expiry
    bool otherTicket = false;                        // … and a ticket UUID of its own
    std::optional<std::vector<QuickPairClaim>> claims{};  // `quickClaims` answers these
    std::optional<std::vector<PairRequest>> pending{};    // `pendingPairs` answers these
    std::optional<std::size_t> claimAnswerBytes{};         // claim answers padded to this size
    std::optional<std::string> invitationEndpoint{};       // claim answers name this endpoint
    std::optional<MembershipAnchor> invitationAnchor{};    // … and this anchor
    bool sealedChallenge = false;                          // challenges carry a sealed key
    bool signedChallenge = false;                          // … or a signed statement
  };
  void setPairingHostility(PairingHostility hostility);

 private:
  Reply rpc(const LoggedRequest& request);
  Reply refuse(const std::string& why);
  Reply answer(const SignedRelayRequest& request, Group& group, Device& sender);
  static Device* findDevice(Group& group, const encoding::Uuid& device);
  // The group a path names, when it came from "register".
  Group* registered(const std::optional<encoding::Uuid>& id);
  Reply registerGroup(const LoggedRequest& request);
  Reply replaceStatement(const LoggedRequest& request, const std::string& tail);
  Reply publishKey(const LoggedRequest& request);
  Reply push(const LoggedRequest& request);
  Reply answerGroupOperation(const SignedRelayRequest& request, Group& group, Device& sender);
  Reply pull(const SignedRelayRequest& request, Group& group, const Device& sender) const;
  Reply acknowledge(const SignedRelayRequest& request, Group& group, const Device& sender) const;
  // Installs a statement that verified: new members join, dropped ones depart.
  static void follow(Group& group, const SignedMembership& statement);
  static void keepPackage(Group& group, WrappedGroupKey package);

  static bool isJoinerOperation(RelayOperation operation);
  // The key a joiner's request verifies under; none when its sender is unknown.
  std::optional<Bytes> joinerKey(const SignedRelayRequest& request) const;
  Reply answerPairing(const SignedRelayRequest& request, Group& group);
  Reply answerTicket(const SignedRelayRequest& request, Group& group, const Device& sender);
  Reply createTicket(const SignedRelayRequest& request, Group& group, const Device& sender);
  Reply claimTicket(const LoggedRequest& request);
  Reply publishChallenge(const LoggedRequest& request);
  // The admission's challenge, its template's statement put back unsigned.
  void keepAdmissionChallenge(const json::Value& body, const SignedMembership& statement);
  std::string freshCode();

  std::string basePath_;
  mutable std::mutex lock_;
  std::map<encoding::Uuid, Group> groups_;
  std::map<encoding::Uuid, encoding::Uuid> statusFrom_;
  std::set<encoding::Uuid> nonces_;
  std::vector<std::string> refusals_;
  std::uint64_t clock_ = 0;
  Hostility hostility_;
  std::function<void()> onSignedRequest_;

  std::map<encoding::Uuid, std::vector<PairRequest>> pairRequests_;  // per group, submitted
  std::map<encoding::Uuid, PairRequest> sessions_;                   // submitted or claimed
  std::map<encoding::Uuid, json::Value> challenges_;                 // per session
  std::map<encoding::Uuid, Ticket> tickets_;
  std::vector<QuickPairClaim> claims_;
  std::optional<std::string> nextCode_;
  PairingHostility pairingHostility_;
};

}  // namespace quillix::testing
