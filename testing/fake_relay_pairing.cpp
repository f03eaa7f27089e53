#include <algorithm>
#include <cstdio>

#include "kit/identity/pairing/pairing_challenge.h"
#include "kit/relay/signed_relay_request.h"
#include "platform/crypto/random.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/base64.h"
#include "platform/json/json_read.h"
#include "testing/fake_relay.h"
#include "testing/group_path.h"

namespace quillix::testing {
namespace {

const std::string kAccepted = R"({"accepted":true})";
const Reply kNotFound{404, R"({"error":"not found"})"};
const Reply kBadBody{400, R"({"error":"body"})"};

}  // namespace

std::vector<PairRequest> FakeRelay::pairRequests(const encoding::Uuid& group) const {
  std::lock_guard guard(lock_);
  const auto held = pairRequests_.find(group);
  return held == pairRequests_.end() ? std::vector<PairRequest>{} : held->second;
}

std::optional<FakeRelay::Ticket> FakeRelay::ticket(const encoding::Uuid& id) const {
  std::lock_guard guard(lock_);
  const auto held = tickets_.find(id);
  if (held == tickets_.end()) return std::nullopt;
  return held->second;
}

std::vector<QuickPairClaim> FakeRelay::claims() const {
  std::lock_guard guard(lock_);
  return claims_;
}

void FakeRelay::setNextCode(std::string code) {
  std::lock_guard guard(lock_);
  nextCode_ = std::move(code);
}

void FakeRelay::setPairingHostility(PairingHostility hostility) {
  std::lock_guard guard(lock_);
  pairingHostility_ = std::move(hostility);
}

bool FakeRelay::isJoinerOperation(RelayOperation operation) {
  return operation == RelayOperation::submitPair || operation == RelayOperation::pairChallenge;
}

std::optional<Bytes> FakeRelay::joinerKey(const SignedRelayRequest& request) const {
  try {
    const json::Value body = json::parse(request.body);
    std::optional<PairRequest> carried;
    if (request.operation == RelayOperation::submitPair) {
      carried = PairRequest::fromJson(body);
    } else if (const auto held = sessions_.find(json::read<encoding::Uuid>(body, "session")); held != sessions_.end()) {
      carried = held->second;
    }
    if (!carried || carried->member.device != request.sender) return std::nullopt;
    return carried->member.signingPublic;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Reply FakeRelay::answerPairing(const SignedRelayRequest& request, Group&) {
  switch (request.operation) {
    case RelayOperation::submitPair: {
      const PairRequest submitted = PairRequest::fromJson(json::parse(request.body));
      try {
        submitted.validate(clock_);
      } catch (const std::exception&) {
        return kBadBody;
      }
      auto& pending = pairRequests_[request.group];
      std::erase_if(pending, [&](const PairRequest& held) { return held.session == submitted.session; });
      pending.push_back(submitted);
      sessions_.insert_or_assign(submitted.session, submitted);
      return Reply{200, kAccepted};
    }
    case RelayOperation::pendingPairs: {
      json::Value listed = json::Value::array();
      if (pairingHostility_.pending) {
        for (const PairRequest& pending : *pairingHostility_.pending) listed.push_back(pending.toJson());
      } else {
        for (const PairRequest& pending : pairRequests_[request.group]) {
          if (pending.expiresAt > clock_) listed.push_back(pending.toJson());
        }
      }
      return Reply{200, json::write({{"requests", std::move(listed)}})};
    }
    default: {  // pairChallenge
      const auto session = json::read<encoding::Uuid>(json::parse(request.body), "session");
      const auto held = challenges_.find(session);
      if (held == challenges_.end()) return kNotFound;
      json::Value challenge = held->second;
      json::Value& packageTemplate = challenge["template"];
      if (pairingHostility_.sealedChallenge) packageTemplate["sealedKey"] = encoding::base64(Bytes(60, 7));
      if (pairingHostility_.signedChallenge) packageTemplate["membership"]["signature"] = encoding::base64(Bytes(64, 7));
      return Reply{200, json::write({{"challenge", std::move(challenge)}})};
    }
  }
}

Reply FakeRelay::answerTicket(const SignedRelayRequest& request, Group& group, const Device& sender) {
  switch (request.operation) {
    case RelayOperation::createTicket:
      return createTicket(request, group, sender);
    case RelayOperation::cancelTicket: {
      const auto id = json::read<encoding::Uuid>(json::parse(request.body), "ticket");
      if (const auto held = tickets_.find(id); held != tickets_.end() && held->second.creator == sender.id) {
        held->second.voided = true;
      }
      return Reply{200, kAccepted};
    }
    default: {  // quickClaims
      json::Value listed = json::Value::array();
      if (pairingHostility_.claims) {
        for (const QuickPairClaim& claim : *pairingHostility_.claims) listed.push_back(claim.toJson());
      } else {
        for (const QuickPairClaim& claim : claims_) {
          const Ticket& claimed = tickets_.at(claim.ticket);
          if (claim.sponsor == sender.id && !claimed.voided && claim.expiresAt > clock_) {
            listed.push_back(claim.toJson());
          }
        }
      }
      return Reply{200, json::write({{"claims", std::move(listed)}})};
    }
  }
}

std::string FakeRelay::freshCode() {
  if (nextCode_) return std::exchange(nextCode_, std::nullopt).value();
  for (;;) {
    const Bytes random = crypto::randomBytes(4);
    const unsigned value = (unsigned{random[0]} << 24 | unsigned{random[1]} << 16 | unsigned{random[2]} << 8 |
                            unsigned{random[3]}) % 1'000'000;
    char text[8];
    std::snprintf(text, sizeof text, "%06u", value);
    const bool taken = std::ranges::any_of(tickets_, [&](const auto& held) {
      return held.second.code == text && !held.second.voided && held.second.expiresAt > clock_;
    });
    if (!taken) return text;
  }
}

Reply FakeRelay::createTicket(const SignedRelayRequest& request, Group&, const Device& sender) {
  const json::Value body = json::parse(request.body);
  const auto id = json::read<encoding::Uuid>(body, "ticket");
  const auto asked = json::read<std::uint64_t>(body, "expiresAt");
  const Bytes secretHash = json::read<Bytes>(body, "secretHash");
  if (asked <= clock_ || secretHash.size() != 32 || tickets_.contains(id)) return kBadBody;
  Ticket issued{request.group, sender.id, freshCode(), secretHash, json::member(body, "invitation"),
                std::min(asked, clock_ + kTicketLifetime)};
  const auto& hostile = pairingHostility_;
  if (hostile.code) issued.code = *hostile.code;
  if (hostile.ticketExpiresAt) issued.expiresAt = *hostile.ticketExpiresAt;
  const encoding::Uuid answered = hostile.otherTicket ? encoding::Uuid::random() : id;
  const std::string answer =
      json::write({{"ticket", answered.text()}, {"code", issued.code}, {"expiresAt", issued.expiresAt}});
  tickets_.emplace(id, std::move(issued));
  return Reply{200, answer};
}

Reply FakeRelay::claimTicket(const LoggedRequest& http) {
  std::lock_guard guard(lock_);
  json::Value body;
  PairRequest request;
  try {
    body = json::parse(http.body);
    request = PairRequest::fromJson(json::member(body, "request"));
    request.validate(clock_);
  } catch (const std::exception&) {
    return kBadBody;
  }
  const auto open = [&](const Ticket& held) { return !held.voided && held.expiresAt > clock_; };
  Ticket* claimed = nullptr;
  encoding::Uuid claimedId;
  try {
    if (const json::Value* code = json::findMember(body, "code")) {
      const auto typed = json::read<std::string>(*code);
      for (auto& [id, held] : tickets_) {
        if (open(held) && held.code == typed && held.wrongTries < kCodeTries) {
          claimed = &held;
          claimedId = id;
        }
      }
      if (claimed == nullptr) {
        for (auto& [id, held] : tickets_) held.wrongTries += open(held) ? 1 : 0;
        return kNotFound;
      }
    } else {
      claimedId = json::read<encoding::Uuid>(body, "ticket");
      const Bytes secret = json::read<Bytes>(body, "secret");
      const auto held = tickets_.find(claimedId);
      if (held == tickets_.end() || !open(held->second) || crypto::sha256(secret) != held->second.secretHash) {
        return kNotFound;
      }
      claimed = &held->second;
    }
  } catch (const std::exception&) {
    return kBadBody;
  }
  claims_.push_back({claimedId, claimed->creator, claimed->expiresAt, request});
  sessions_.insert_or_assign(request.session, request);

  json::Value invitation = claimed->invitation;
  const auto& hostile = pairingHostility_;
  if (hostile.invitationEndpoint) invitation["endpoint"] = *hostile.invitationEndpoint;
  if (hostile.invitationAnchor) invitation["anchor"] = hostile.invitationAnchor->toJson();
  std::string answer = json::write({{"invitation", std::move(invitation)}});
  if (hostile.claimAnswerBytes && *hostile.claimAnswerBytes > answer.size()) answer.resize(*hostile.claimAnswerBytes, ' ');
  return Reply{200, answer};
}

Reply FakeRelay::publishChallenge(const LoggedRequest& http) {
  std::lock_guard guard(lock_);
  const auto id = groupOfPath(http.path, basePath_, "pair-challenge");
  if (!id || !groups_.contains(*id)) return kNotFound;
  try {
    const json::Value body = json::parse(http.body);
    const json::Value& challenge = json::member(body, "challenge");
    PairingChallenge::fromJson(challenge);
    challenges_.insert_or_assign(json::read<encoding::Uuid>(body, "session"), challenge);
  } catch (const std::exception&) {
    return kBadBody;
  }
  return Reply{200, kAccepted};
}

void FakeRelay::keepAdmissionChallenge(const json::Value& body, const SignedMembership& statement) {
  try {
    json::Value challenge = json::member(body, "challenge");
    SignedMembership unsigned_ = statement;
    unsigned_.signature.clear();
    challenge["template"]["membership"] = unsigned_.toJson();
    challenges_.insert_or_assign(json::read<encoding::Uuid>(body, "session"), std::move(challenge));
  } catch (const std::exception&) {
    // An admission without a readable challenge leaves the session's as it was.
  }
}

}  // namespace quillix::testing
