#include "testing/fake_archive_server.h"

#include <algorithm>
#include <ctime>
#include <exception>

#include "kit/archive/request/signed_activity_request.h"
#include "platform/crypto/ed25519.h"
#include "platform/encoding/base64.h"
#include "platform/json/json_read.h"
#include "testing/gzip_inflate.h"

namespace quillix::testing {
namespace {

const FakeArchiveServer::Member* findMember(const FakeArchiveServer::Group& group, const encoding::Uuid& device) {
  for (const auto& member : group.members) {
    if (member.device == device) return &member;
  }
  return nullptr;
}

bool verifies(ByteView key, const SignedActivityRequest& request) {
  try {
    return crypto::Ed25519PublicKey::fromRaw(key).isValidSignature(request.signature, request.canonical());
  } catch (const std::exception&) {
    return false;
  }
}

std::string internetTime(std::uint64_t seconds) {
  const auto when = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&when, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// The runs of held sequence numbers of each installation of one device.
json::Value receivedRanges(const FakeArchiveServer::Group& group, const std::set<encoding::Uuid>& installations,
                           const encoding::Uuid& device) {
  json::Value out = json::Value::array();
  for (const encoding::Uuid& installation : installations) {
    std::vector<std::uint64_t> sequences;
    for (const auto& [id, held] : group.events) {
      if (held.installation == installation && held.device == device) sequences.push_back(held.sequence);
    }
    std::sort(sequences.begin(), sequences.end());
    json::Value ranges = json::Value::array();
    for (std::size_t at = 0; at < sequences.size();) {
      std::size_t end = at;
      while (end + 1 < sequences.size() && sequences[end + 1] == sequences[end] + 1) ++end;
      ranges.push_back({sequences[at], sequences[end]});
      at = end + 1;
    }
    const std::uint64_t contiguous = !sequences.empty() && sequences.front() == 1 ? ranges[0][1].get<std::uint64_t>() : 0;
    out.push_back({{"installation_id", installation.text()}, {"ranges", ranges}, {"contiguous_through", contiguous}});
  }
  return out;
}

}  // namespace

FakeArchiveServer::FakeArchiveServer(LoopbackHttpsServer& server, std::string basePath)
    : basePath_(std::move(basePath)) {
  server.route("POST", rpcPattern(), [this](const LoggedRequest& request) { return rpc(request); });
}

void FakeArchiveServer::seedGroup(const encoding::Uuid& id, Group group) {
  std::lock_guard guard(lock_);
  groups_[id] = std::move(group);
}

FakeArchiveServer::Group FakeArchiveServer::group(const encoding::Uuid& id) const {
  std::lock_guard guard(lock_);
  return groups_.at(id);
}

void FakeArchiveServer::change(const encoding::Uuid& id, const std::function<void(Group&)>& edit) {
  std::lock_guard guard(lock_);
  edit(groups_.at(id));
}

void FakeArchiveServer::setClock(std::uint64_t now) {
  std::lock_guard guard(lock_);
  clock_ = now;
}

void FakeArchiveServer::rewriteReplies(std::function<void(json::Value&)> rewrite) {
  std::lock_guard guard(lock_);
  rewrite_ = std::move(rewrite);
}

std::vector<std::string> FakeArchiveServer::refusals() const {
  std::lock_guard guard(lock_);
  return refusals_;
}

Reply FakeArchiveServer::refuse(int status, const std::string& code) {
  refusals_.push_back(code);
  return Reply{status, json::write({{"version", 1}, {"error", code}})};
}

Reply FakeArchiveServer::rpc(const LoggedRequest& http) {
  std::lock_guard guard(lock_);
  std::string text = http.body;
  const auto encoding = http.headers.find("Content-Encoding");
  if (encoding != http.headers.end()) {
    if (encoding->second != "gzip") return refuse(415, "content_encoding");
    auto inflated = inflateGzip(viewOf(http.body), kMaxInflatedBytes);
    if (!inflated) return refuse(413, "request_size");
    text = std::move(*inflated);
  }
  SignedActivityRequest request;
  try {
    request = SignedActivityRequest::fromJson(json::parse(text));
  } catch (const std::exception&) {
    return refuse(401, "malformed_request");
  }
  if (request.version != 1) return refuse(401, "unsupported_version");
  if (request.body.size() > SignedActivityRequest::maxBodyBytes) return refuse(413, "request_size");
  const auto held = groups_.find(request.group);
  if (held == groups_.end()) return refuse(403, "unknown_group");
  Group& group = held->second;
  const Member* sender = findMember(group, request.sender);
  if (sender == nullptr) return refuse(403, "not_member");
  bool signedRight = verifies(sender->signingPublic, request);
  const bool delegateMaySign =
      request.operation == ActivityOperation::status || request.operation == ActivityOperation::ingest;
  const auto delegate = group.delegates.find(request.sender);
  if (!signedRight && delegateMaySign && delegate != group.delegates.end()) {
    signedRight = verifies(delegate->second, request);
  }
  if (!signedRight) return refuse(401, "bad_signature");
  const std::uint64_t distance = request.issuedAt > clock_ ? request.issuedAt - clock_ : clock_ - request.issuedAt;
  if (distance > kClockWindow) return refuse(401, "stale_request");
  if (!nonces_.insert(request.nonce).second) return refuse(401, "replayed_nonce");
  return answer(request, group);
}

Reply FakeArchiveServer::answer(const SignedActivityRequest& request, Group& group) {
  if (request.operation == ActivityOperation::status) return status(request, group);
  json::Value body;
  try {
    body = json::parse(request.body);
    json::asObject(body);
    switch (request.operation) {
      case ActivityOperation::groupPolicy:
        return groupPolicy(request, group, body);
      case ActivityOperation::deviceConsent:
        return deviceConsent(request, group, body);
      case ActivityOperation::registerDelegate:
        return registerDelegate(request, group, body);
      case ActivityOperation::ingest:
        return ingest(request, group, body);
      default:
        return refuse(400, "unsupported_operation");
    }
  } catch (const std::exception&) {
    return refuse(400, "malformed_body");
  }
}

Reply FakeArchiveServer::envelope(const SignedActivityRequest& request, json::Value result, json::Value extra) {
  json::Value reply = std::move(extra);
  reply["version"] = 1;
  reply["operation"] = static_cast<int>(request.operation);
  reply["result"] = std::move(result);
  if (rewrite_) rewrite_(reply);
  return Reply{200, json::write(reply)};
}

Reply FakeArchiveServer::status(const SignedActivityRequest& request, Group& group) {
  json::Value consent = nullptr;
  const auto held = group.consents.find(request.sender);
  if (held != group.consents.end()) {
    const Consent& c = held->second;
    consent = {{"version", c.version}, {"enabled", c.enabled}, {"providers", c.providers}, {"readers", c.readers}};
  }
  json::Value result = {{"group", request.group.text()},
                        {"device", request.sender.text()},
                        {"enabled", group.enabled},
                        {"policy_version", group.policyVersion},
                        {"membership_revision", group.membershipRevision},
                        {"consent", consent},
                        {"limits",
                         {{"max_batch_events", group.maxBatchEvents},
                          {"max_event_bytes", group.maxEventBytes},
                          {"max_body_bytes", group.maxBodyBytes},
                          {"retention_days", group.retentionDays},
                          {"max_group_bytes", group.maxGroupBytes}}}};
  json::Value extra = json::Value::object();
  if (group.requestEncodings) extra["transport"] = {{"request_content_encodings", *group.requestEncodings}};
  return envelope(request, std::move(result), std::move(extra));
}

Reply FakeArchiveServer::groupPolicy(const SignedActivityRequest& request, Group& group, const json::Value& body) {
  if (!findMember(group, request.sender)->allPermissions) return refuse(403, "forbidden");
  const auto expected = json::read<std::uint64_t>(body, "expected_version");
  const auto enabled = json::read<bool>(body, "enabled");
  const auto retention = json::read<std::int64_t>(body, "retention_days");
  const auto quota = json::read<std::int64_t>(body, "max_group_bytes");
  if (expected != group.policyVersion) return refuse(409, "policy_conflict");
  if (retention < 1 || retention > 3'650 || quota < 1'048'576 || quota > 4'294'967'296) {
    return refuse(400, "invalid_policy");
  }
  group.policyVersion += 1;
  group.enabled = enabled;
  group.retentionDays = retention;
  group.maxGroupBytes = quota;
  return envelope(request, {{"policy_version", group.policyVersion},
                            {"enabled", enabled},
                            {"retention_days", retention},
                            {"max_group_bytes", quota}});
}

Reply FakeArchiveServer::deviceConsent(const SignedActivityRequest& request, Group& group, const json::Value& body) {
  const auto expected = json::read<std::uint64_t>(body, "expected_version");
  Consent next{expected + 1, json::read<bool>(body, "enabled"), {}, {}};
  for (const json::Value& provider : json::asArray(json::member(body, "providers"))) {
    next.providers.push_back(json::read<std::string>(provider));
  }
  for (const json::Value& reader : json::asArray(json::member(body, "readers"))) {
    next.readers.push_back(json::read<encoding::Uuid>(reader).text());
  }
  Consent& consent = group.consents[request.sender];
  if (expected != consent.version) return refuse(409, "consent_conflict");
  if (next.providers.empty() || next.providers.size() > 32 || next.readers.empty() || next.readers.size() > 128) {
    return refuse(400, "invalid_consent");
  }
  consent = next;
  return envelope(request, {{"consent_version", consent.version},
                            {"consent",
                             {{"version", consent.version},
                              {"enabled", consent.enabled},
                              {"providers", consent.providers},
                              {"readers", consent.readers}}}});
}

Reply FakeArchiveServer::registerDelegate(const SignedActivityRequest& request, Group& group,
                                          const json::Value& body) {
  const auto expected = json::read<std::uint64_t>(body, "expected_consent_version");
  const Bytes key = json::read<Bytes>(body, "public_key");
  const auto consent = group.consents.find(request.sender);
  if (consent == group.consents.end() || !consent->second.enabled || consent->second.version != expected) {
    return refuse(409, "consent_conflict");
  }
  if (key.size() != crypto::kEd25519KeySize) return refuse(400, "invalid_key");
  group.delegates[request.sender] = key;
  return envelope(request, {{"registered", true}, {"consent_version", expected}});
}

Reply FakeArchiveServer::ingest(const SignedActivityRequest& request, Group& group, const json::Value& body) {
  const auto batch = json::read<encoding::Uuid>(body, "batch_id");
  const json::Value& events = json::asArray(json::member(body, "events"));
  if (static_cast<std::int64_t>(events.size()) > group.maxBatchEvents) return refuse(413, "request_size");
  const auto consent = group.consents.find(request.sender);
  std::map<encoding::Uuid, HeldEvent> fresh;
  std::vector<encoding::Uuid> order;
  for (const json::Value& event : events) {
    const std::string encoded = json::write(event);
    if (static_cast<std::int64_t>(encoded.size()) > group.maxEventBytes) return refuse(413, "event_size");
    const auto id = json::read<encoding::Uuid>(event, "event_id");
    const auto refusal = group.refusedEvents.find(id);
    if (refusal != group.refusedEvents.end()) return refuse(refusal->second.status, refusal->second.code);
    if (json::read<encoding::Uuid>(event, "device_group") != request.group ||
        json::read<encoding::Uuid>(event, "device_id") != request.sender) {
      return refuse(422, "event_identity");
    }
    if (consent == group.consents.end() || !consent->second.enabled ||
        json::read<std::uint64_t>(event, "consent_version") != consent->second.version) {
      return refuse(409, "consent_mismatch");
    }
    const auto& providers = consent->second.providers;
    if (std::find(providers.begin(), providers.end(), json::read<std::string>(event, "provider_id")) ==
        providers.end()) {
      return refuse(422, "provider_not_allowed");
    }
    HeldEvent held{request.sender, json::read<encoding::Uuid>(event, "installation_id"),
                   json::read<std::uint64_t>(event, "device_seq"), encoded};
    if (!fresh.emplace(id, std::move(held)).second) return refuse(422, "batch_event_duplicate");
    order.push_back(id);
  }
  json::Value accepted = json::Value::array();
  json::Value duplicates = json::Value::array();
  std::set<encoding::Uuid> installations;
  for (const encoding::Uuid& id : order) {
    HeldEvent& held = fresh.at(id);
    installations.insert(held.installation);
    if (group.events.contains(id)) {
      duplicates.push_back(id.text());
      continue;
    }
    accepted.push_back(id.text());
    group.events.emplace(id, std::move(held));
    group.highWatermark += 1;
  }
  return envelope(request, {{"batch_id", batch.text()},
                            {"accepted_event_ids", accepted},
                            {"duplicate_event_ids", duplicates},
                            {"received_ranges", receivedRanges(group, installations, request.sender)},
                            {"server_received_at", internetTime(clock_)},
                            {"high_watermark", group.highWatermark}});
}

}  // namespace quillix::testing
