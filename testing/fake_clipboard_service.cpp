#include "testing/fake_clipboard_service.h"

#include <algorithm>
#include <utility>

#include "kit/clipboard/live/clipboard_live_batch.h"
#include "kit/clipboard/live/clipboard_live_envelope.h"
#include "kit/clipboard/live/clipboard_live_request.h"
#include "kit/clipboard/live/clipboard_live_revocation.h"
#include "platform/crypto/ed25519.h"

namespace quillix::testing {
namespace {

constexpr std::uint64_t allowedSkew = 300;

bool withinSkew(std::uint64_t issuedAt, std::uint64_t now) {
  return (issuedAt >= now ? issuedAt - now : now - issuedAt) <= allowedSkew;
}

bool signedBy(ByteView publicKey, ByteView signature, ByteView message) {
  try {
    return crypto::Ed25519PublicKey::fromRaw(publicKey).isValidSignature(signature, message);
  } catch (const std::exception&) {
    return false;
  }
}

// The published clip carries the request's grant and its delegate's signature.
bool publishable(const ClipboardLiveEnvelope& envelope, const ClipboardLiveRequest& request) {
  if (envelope.certificate != request.certificate) return false;
  try {
    Bytes signedBytes = envelope.header();
    signedBytes.insert(signedBytes.end(), envelope.ciphertext.begin(), envelope.ciphertext.end());
    return signedBy(envelope.certificate.delegatePublic, envelope.signature, signedBytes);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

FakeClipboardService::FakeClipboardService(LoopbackHttpsServer& server, std::string basePath)
    : basePath_(std::move(basePath)) {
  const std::string below = basePath_ + "/clipboard-live/v1/";
  server.route("GET", below + "status", [this](const LoggedRequest&) { return status(); });
  server.route("POST", below + "batch", [this](const LoggedRequest& request) { return batch(request); });
  server.route("POST", below + "revoke", [this](const LoggedRequest& request) { return revoke(request); });
}

void FakeClipboardService::registerMember(const encoding::Uuid& group, std::uint64_t epoch,
                                          const encoding::Uuid& device, Bytes signingPublic, bool clipboard) {
  std::lock_guard guard(lock_);
  Group& held = groups_[group];
  held.epoch = epoch;
  held.members[device] = {std::move(signingPublic), clipboard};
}

void FakeClipboardService::setClock(std::uint64_t now) {
  std::lock_guard guard(lock_);
  clock_ = now;
}

void FakeClipboardService::setStatus(std::int64_t version, bool supported) {
  std::lock_guard guard(lock_);
  statusVersion_ = version;
  supported_ = supported;
}

void FakeClipboardService::setStoreAgain(bool storeAgain) {
  std::lock_guard guard(lock_);
  storeAgain_ = storeAgain;
}

void FakeClipboardService::setPruneExpired(bool prune) {
  std::lock_guard guard(lock_);
  pruneExpired_ = prune;
}

void FakeClipboardService::inject(const encoding::Uuid& group, std::string kind, Bytes wire,
                                  std::uint64_t expiresAt) {
  std::lock_guard guard(lock_);
  append(groups_[group], std::move(kind), std::move(wire), std::nullopt, expiresAt);
}

void FakeClipboardService::setAnswerChange(std::function<void(json::Value&)> change) {
  std::lock_guard guard(lock_);
  answerChange_ = std::move(change);
}

std::vector<ClipboardLiveResponse::Item> FakeClipboardService::stream(const encoding::Uuid& group) const {
  std::lock_guard guard(lock_);
  std::vector<ClipboardLiveResponse::Item> items;
  const auto found = groups_.find(group);
  if (found != groups_.end()) {
    for (const auto& entry : found->second.stream) items.push_back(entry.item);
  }
  return items;
}

std::vector<std::string> FakeClipboardService::refusals() const {
  std::lock_guard guard(lock_);
  return refusals_;
}

bool FakeClipboardService::revoked(const encoding::Uuid& generation) const {
  std::lock_guard guard(lock_);
  return revoked_.contains(generation);
}

void FakeClipboardService::append(Group& group, std::string kind, Bytes wire, std::optional<encoding::Uuid> event,
                                  std::uint64_t expiresAt) {
  ++group.head;
  group.stream.push_back({{group.head, std::move(kind), std::move(wire)}, event, expiresAt});
}

Reply FakeClipboardService::refuse(std::string reason, std::string code) {
  refusals_.push_back(std::move(reason));
  return Reply{403, json::write(json::Value{{"error", std::move(code)}})};
}

Reply FakeClipboardService::status() const {
  std::lock_guard guard(lock_);
  return Reply{200, json::write(json::Value{{"version", statusVersion_}, {"supported", supported_}})};
}

Reply FakeClipboardService::batch(const LoggedRequest& logged) {
  std::lock_guard guard(lock_);
  ClipboardLiveRequest request;
  ClipboardLiveBatch body;
  try {
    request = ClipboardLiveRequest::fromJson(json::parse(logged.body));
    body = ClipboardLiveBatch::fromJson(json::parse(request.body));
  } catch (const std::exception&) {
    return refuse("json", "invalid_request");
  }
  if (request.version != 1) return refuse("version", "invalid_request");
  const auto group = groups_.find(request.group);
  if (group == groups_.end() || request.epoch != group->second.epoch) return refuse("group", "device_removed");
  const auto member = group->second.members.find(request.certificate.parent);
  if (member == group->second.members.end() || request.sender != request.certificate.parent) {
    return refuse("member", "device_removed");
  }
  if (!member->second.clipboard) return refuse("permission", "device_inactive");
  try {
    request.certificate.verify(member->second.signingPublic, request.group, group->second.epoch, clock_);
  } catch (const std::exception&) {
    return refuse("certificate", "live_certificate_expired");
  }
  bool signedByDelegate = false;
  try {
    signedByDelegate = signedBy(request.certificate.delegatePublic, request.signature, request.canonical());
  } catch (const std::exception&) {
  }
  if (!signedByDelegate) return refuse("signature", "invalid_signature");
  if (!withinSkew(request.issuedAt, clock_)) return refuse("clock", "request_expired");
  if (!nonces_.insert(request.nonce).second) return refuse("nonce", "replayed_request");
  if (revoked_.contains(request.certificate.generation)) return refuse("revoked", "live_grant_revoked");
  if (body.limit < 1 || body.limit > ClipboardLiveBatch::largestLimit) return refuse("limit", "invalid_request");

  Group& held = group->second;
  std::optional<encoding::Uuid> accepted;
  if (body.publish) {
    if (!publishable(*body.publish, request)) return refuse("publish", "invalid_envelope");
    const auto& event = body.publish->event;
    const bool stored = std::ranges::any_of(held.stream, [&](const Entry& e) { return e.event == event; });
    if (!stored || storeAgain_) {
      append(held, "live", bytesOf(json::write(body.publish->toJson())), event, body.publish->expiresAt);
    }
    accepted = event;
  }
  if (pruneExpired_) std::erase_if(held.stream, [&](const Entry& e) { return e.expiresAt <= clock_; });

  ClipboardLiveResponse response;
  response.accepted = accepted;
  response.head = held.head;
  response.next = held.head;
  for (const Entry& entry : held.stream) {
    if (entry.item.cursor <= body.after) continue;
    if (response.items.size() == static_cast<std::size_t>(body.limit)) {
      response.next = response.items.back().cursor;
      break;
    }
    response.items.push_back(entry.item);
  }
  if (response.next < body.after) response.next = body.after;
  json::Value answer = response.toJson();
  if (answerChange_) answerChange_(answer);
  return Reply{200, json::write(answer)};
}

Reply FakeClipboardService::revoke(const LoggedRequest& logged) {
  std::lock_guard guard(lock_);
  ClipboardLiveRevocation revocation;
  try {
    revocation = ClipboardLiveRevocation::fromJson(json::parse(logged.body));
  } catch (const std::exception&) {
    return refuse("json", "invalid_request");
  }
  const auto group = groups_.find(revocation.group);
  if (group == groups_.end() || revocation.epoch != group->second.epoch) return refuse("group", "device_removed");
  const auto member = group->second.members.find(revocation.parent);
  if (member == group->second.members.end()) return refuse("member", "device_removed");
  bool verified = false;
  try {
    verified = signedBy(member->second.signingPublic, revocation.signature, revocation.canonical());
  } catch (const std::exception&) {
  }
  if (!verified) return refuse("signature", "invalid_signature");
  revoked_.insert(revocation.generation);
  return Reply{200, json::write(json::Value{
                        {"version", 1}, {"revoked", true}, {"generation", revocation.generation.text()}})};
}

}  // namespace quillix::testing
