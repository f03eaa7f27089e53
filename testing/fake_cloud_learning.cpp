#include "testing/fake_cloud_learning.h"

#include <algorithm>
#include <exception>

#include "kit/cloud/rpc/cloud_learning_event.h"
#include "kit/cloud/rpc/cloud_learning_request.h"
#include "platform/crypto/ed25519.h"
#include "platform/json/json_read.h"

namespace quillix::testing {

std::string cloudFailureBody(const std::string& code) { return json::write({{"version", 1}, {"error", code}}); }

FakeCloudLearning::FakeCloudLearning(LoopbackHttpsServer& server, std::string basePath)
    : basePath_(std::move(basePath)) {
  server.route("POST", rpcPattern(), [this](const LoggedRequest& request) { return rpc(request); });
}

void FakeCloudLearning::seedGroup(const encoding::Uuid& group, Group state) {
  std::lock_guard guard(lock_);
  GroupState& held = groups_[group];
  held.state = std::move(state);
  startModel(held);
}

void FakeCloudLearning::seedDevice(const encoding::Uuid& group, const encoding::Uuid& device, Bytes signingPublic,
                                   const encoding::Uuid& installation) {
  std::lock_guard guard(lock_);
  GroupState& held = groups_.at(group);
  held.devices[device] = std::move(signingPublic);
  held.installationOf[device] = installation;
}

void FakeCloudLearning::seedConsent(const encoding::Uuid& group, const encoding::Uuid& installation, Consent consent) {
  std::lock_guard guard(lock_);
  groups_.at(group).installations[installation].consent = consent;
}

void FakeCloudLearning::setClock(std::uint64_t now) {
  std::lock_guard guard(lock_);
  clock_ = now;
}

void FakeCloudLearning::rejectEvent(const encoding::Uuid& event, std::string reason) {
  std::lock_guard guard(lock_);
  rejections_[event] = std::move(reason);
}

void FakeCloudLearning::queuePage(const encoding::Uuid& group, std::uint64_t fromVersion, json::Value result) {
  std::lock_guard guard(lock_);
  groups_.at(group).pages[fromVersion].push_back(std::move(result));
}

void FakeCloudLearning::tamper(std::function<void(json::Value&)> change) {
  std::lock_guard guard(lock_);
  tamper_ = std::move(change);
}

FakeCloudLearning::Group FakeCloudLearning::group(const encoding::Uuid& group) const {
  std::lock_guard guard(lock_);
  return groups_.at(group).state;
}

std::optional<FakeCloudLearning::Consent> FakeCloudLearning::consent(const encoding::Uuid& group,
                                                                     const encoding::Uuid& installation) const {
  std::lock_guard guard(lock_);
  const GroupState& held = groups_.at(group);
  const auto found = held.installations.find(installation);
  return found == held.installations.end() ? std::nullopt : found->second.consent;
}

std::uint64_t FakeCloudLearning::receivedDeviceSeq(const encoding::Uuid& group,
                                                   const encoding::Uuid& installation) const {
  std::lock_guard guard(lock_);
  const GroupState& held = groups_.at(group);
  const auto found = held.installations.find(installation);
  return found == held.installations.end() ? 0 : found->second.receivedDeviceSeq;
}

std::vector<FakeCloudLearning::Call> FakeCloudLearning::calls() const {
  std::lock_guard guard(lock_);
  return calls_;
}

std::vector<std::string> FakeCloudLearning::refusals() const {
  std::lock_guard guard(lock_);
  return refusals_;
}

Reply FakeCloudLearning::rpc(const LoggedRequest& http) {
  std::lock_guard guard(lock_);
  std::optional<CloudLearningRequest> request;
  try {
    request = CloudLearningRequest::fromJson(json::parse(http.body));
  } catch (const std::exception&) {
    refusals_.push_back("malformed_request");
    return Reply{403, cloudFailureBody("malformed_request")};
  }
  if (auto refusal = refusalOf(*request)) {
    refusals_.push_back(*refusal);
    return Reply{403, cloudFailureBody(*refusal)};
  }
  calls_.push_back(Call{request->operation(), textOf(request->body())});
  try {
    return answer(*request, groups_.at(request->group()));
  } catch (const std::exception&) {
    return Reply{400, cloudFailureBody("bad_body")};
  }
}

// The checks of every request, in order; the code of the first that fails.
std::optional<std::string> FakeCloudLearning::refusalOf(const CloudLearningRequest& request) {
  if (request.version() != 1) return "bad_version";
  if (request.operation() < 1 || request.operation() > 9) return "bad_operation";
  if (request.body().size() > kCloudLearningBodyLimit) return "body_too_large";
  const auto group = groups_.find(request.group());
  if (group == groups_.end()) return "unknown_group";
  const auto device = group->second.devices.find(request.sender());
  if (device == group->second.devices.end()) return "unknown_sender";
  if (!crypto::Ed25519PublicKey::fromRaw(device->second).isValidSignature(request.signature(), request.canonical())) {
    return "bad_signature";
  }
  if (!nonces_.insert(request.nonce()).second) return "replayed_nonce";
  const std::uint64_t distance =
      request.issuedAt() > clock_ ? request.issuedAt() - clock_ : clock_ - request.issuedAt();
  if (distance > kClockWindow) return "stale_request";
  return std::nullopt;
}

Reply FakeCloudLearning::result(std::uint8_t operation, json::Value result) const {
  json::Value envelope = {{"version", 1}, {"operation", operation}, {"result", std::move(result)}};
  if (tamper_) tamper_(envelope);
  return Reply{200, json::write(envelope)};
}

Reply FakeCloudLearning::answer(const CloudLearningRequest& request, GroupState& group) {
  const json::Value body = json::parse(request.body());
  json::asObject(body);
  switch (request.operation()) {
    case 1:
      return result(1, status(group, request.sender()));
    case 2:
      return configureGroup(body, group, request.sender());
    case 3:
      return configureDevice(body, group, request.sender());
    case 4:
      return ingest(body, group);
    case 5:
      return pull(body, group);
    case 6:
      return publishComponents(body, group);
    case 7:
      return componentSnapshot(body, group);
    case 8:
      return putPersonal(body, group);
    case 9:
      return pullPersonal(body, group);
    default:
      return Reply{400, cloudFailureBody("unknown_operation")};
  }
}

json::Value FakeCloudLearning::status(GroupState& group, const encoding::Uuid& sender) const {
  json::Value status = {{"enabled", group.state.enabled},
                        {"policy_version", group.state.policyVersion},
                        {"generation", group.state.generation},
                        {"model_version", group.state.modelVersion},
                        {"algorithm_version", group.state.algorithmVersion}};
  const encoding::Uuid installation = group.installationOf.at(sender);
  const auto held = group.installations.find(installation);
  if (held != group.installations.end() && held->second.consent) {
    const Consent& consent = *held->second.consent;
    status["consent"] = {
        {"version", consent.version}, {"enabled", consent.enabled}, {"installation_id", installation.text()}};
  }
  return status;
}

Reply FakeCloudLearning::configureGroup(const json::Value& body, GroupState& group, const encoding::Uuid& sender) {
  if (json::read<std::uint64_t>(body, "expected_version") != group.state.policyVersion) {
    return Reply{409, cloudFailureBody("version_conflict")};
  }
  group.state.enabled = json::read<bool>(body, "enabled");
  ++group.state.policyVersion;
  return result(2, status(group, sender));
}

Reply FakeCloudLearning::configureDevice(const json::Value& body, GroupState& group, const encoding::Uuid& sender) {
  const auto installation = json::read<encoding::Uuid>(body, "installation_id");
  std::optional<Consent>& consent = group.installations[installation].consent;
  const std::uint64_t current = consent ? consent->version : 0;
  if (json::read<std::uint64_t>(body, "expected_version") != current) {
    return Reply{409, cloudFailureBody("version_conflict")};
  }
  consent = Consent{current + 1, json::read<bool>(body, "enabled")};
  group.installationOf[sender] = installation;
  return result(3, status(group, sender));
}

Reply FakeCloudLearning::ingest(const json::Value& body, GroupState& group) {
  const auto generation = json::read<std::uint64_t>(body, "generation");
  const auto consentVersion = json::read<std::uint64_t>(body, "consent_version");
  Installation& installation = group.installations[json::read<encoding::Uuid>(body, "installation_id")];
  if (generation != group.state.generation) return Reply{409, cloudFailureBody("stale_generation")};
  if (!installation.consent || !installation.consent->enabled || installation.consent->version != consentVersion) {
    return Reply{409, cloudFailureBody("consent_mismatch")};
  }
  json::Value accepted = json::Value::array();
  json::Value rejected = json::Value::array();
  for (const json::Value& element : json::asArray(json::member(body, "events"))) {
    const CloudLearningEvent event = CloudLearningEvent::fromJson(element);
    std::string reason;
    if (const auto named = rejections_.find(event.eventID()); named != rejections_.end()) {
      reason = named->second;
    } else {
      try {
        event.validate();
      } catch (const std::exception&) {
        reason = "invalid_event";
      }
    }
    if (reason.empty()) {
      accepted.push_back(event.eventID().text());
      group.accepted.push_back(event);
      installation.receivedDeviceSeq = std::max(installation.receivedDeviceSeq, event.deviceSeq());
    } else {
      rejected.push_back({{"event_id", event.eventID().text()}, {"reason", reason}});
    }
  }
  return result(4, {{"accepted_event_ids", accepted},
                    {"rejected_event_ids", rejected},
                    {"received_device_seq", installation.receivedDeviceSeq},
                    {"generation", generation},
                    {"consent_version", consentVersion}});
}

Reply FakeCloudLearning::pull(const json::Value& body, GroupState& group) {
  if (json::read<std::uint64_t>(body, "generation") != group.state.generation) {
    return Reply{409, cloudFailureBody("stale_generation")};
  }
  const auto fromVersion = json::read<std::uint64_t>(body, "from_version");
  const auto queued = group.pages.find(fromVersion);
  if (queued != group.pages.end() && !queued->second.empty()) {
    json::Value page = std::move(queued->second.front());
    queued->second.erase(queued->second.begin());
    return result(5, std::move(page));
  }
  if (servedAgain_) {
    json::Value page = std::move(*servedAgain_);
    servedAgain_.reset();
    return result(5, std::move(page));
  }
  std::optional<json::Value> page = pageFromModel(group, fromVersion);
  if (!page) return Reply{400, cloudFailureBody("unknown_version")};
  if (pageFault_ == PageFault::servedTwice) servedAgain_ = *page;
  return result(5, std::move(*page));
}

}  // namespace quillix::testing
