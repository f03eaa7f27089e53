#include "kit/archive/client/activity_archive_client.h"

#include <algorithm>
#include <vector>

#include "kit/archive/activity_error.h"
#include "kit/archive/client/activity_answer.h"
#include "kit/archive/records/activity_event.h"
#include "kit/archive/transport/activity_http_transport.h"
#include "platform/encoding/base64.h"

namespace quillix {
namespace {

// The settings bodies escape "/" as "\/". Outside strings no "/" can occur
// in JSON text, so every one of them is inside a string.
std::string withEscapedSlashes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

template <typename T>
std::set<T> asSet(const std::vector<T>& values) {
  return std::set<T>(values.begin(), values.end());
}

}  // namespace

ActivityArchiveClient::ActivityArchiveClient(std::shared_ptr<const ActivityArchiveTransport> transport)
    : transport_(std::move(transport)) {
  if (const auto* http = dynamic_cast<const ActivityHTTPTransport*>(transport_.get())) endpoint_ = http->endpoint();
}

ActivityArchiveClient::ActivityArchiveClient(const Url& endpoint)
    : ActivityArchiveClient(std::make_shared<ActivityHTTPTransport>(endpoint, false)) {}

template <typename Record>
Record ActivityArchiveClient::call(const encoding::Uuid& group, const ActivityRequestSigner& signer,
                                        ActivityOperation operation, ByteView body, std::uint64_t now,
                                        const http::CancellationToken* cancellation) const {
  const SignedActivityRequest request = SignedActivityRequest::sign(group, signer, operation, body, now);
  const Bytes reply = transport_->send(request, cancellation);
  if (reply.size() > maxReplyBytes) fail(ActivityError::responseTooLarge);
  return readActivityAnswer<Record>(reply, operation);
}

ActivityServerStatus ActivityArchiveClient::status(const encoding::Uuid& group, const ActivityRequestSigner& signer,
                                                   std::uint64_t now,
                                                   const http::CancellationToken* cancellation) const {
  const std::string body = "{}";
  ActivityServerStatus status =
      call<ActivityServerStatus>(group, signer, ActivityOperation::status, viewOf(body), now, cancellation);
  if (status.group != group || status.device != signer.device) fail(ActivityError::invalidResponse);
  return status;
}

ActivityServerStatus ActivityArchiveClient::status(const encoding::Uuid& group, const DeviceIdentity& identity,
                                                   std::uint64_t now,
                                                   const http::CancellationToken* cancellation) const {
  return status(group, ActivityRequestSigner(identity), now, cancellation);
}

ActivityGroupPolicy ActivityArchiveClient::setGroupPolicy(const encoding::Uuid& group, const DeviceIdentity& identity,
                                                          std::uint64_t expectedVersion, bool enabled,
                                                          std::int64_t retentionDays, std::int64_t maxGroupBytes,
                                                          std::uint64_t now,
                                                          const http::CancellationToken* cancellation) const {
  if (retentionDays < 1 || retentionDays > 3'650) fail(ActivityError::invalidConfiguration);
  if (maxGroupBytes < 1'048'576 || maxGroupBytes > 4'294'967'296) fail(ActivityError::invalidConfiguration);
  const std::string body = withEscapedSlashes(json::write({{"expected_version", expectedVersion},
                                                           {"enabled", enabled},
                                                           {"retention_days", retentionDays},
                                                           {"max_group_bytes", maxGroupBytes}}));
  return call<ActivityGroupPolicy>(group, ActivityRequestSigner(identity), ActivityOperation::groupPolicy,
                                   viewOf(body), now, cancellation);
}

ActivityConsentResult ActivityArchiveClient::setDeviceConsent(const encoding::Uuid& group,
                                                              const DeviceIdentity& identity,
                                                              std::uint64_t expectedVersion, bool enabled,
                                                              const std::set<std::string>& providers,
                                                              const std::set<encoding::Uuid>& readers,
                                                              std::uint64_t now,
                                                              const http::CancellationToken* cancellation) const {
  if (providers.empty() || providers.size() > 32) fail(ActivityError::invalidConfiguration);
  if (!std::all_of(providers.begin(), providers.end(), ActivityEvent::validProvider)) {
    fail(ActivityError::invalidConfiguration);
  }
  if (readers.empty() || readers.size() > 128) fail(ActivityError::invalidConfiguration);
  // A set of strings is already in byte order; readers go by their text.
  std::vector<std::string> readerTexts;
  for (const encoding::Uuid& reader : readers) readerTexts.push_back(reader.text());
  std::sort(readerTexts.begin(), readerTexts.end());
  const std::string body = withEscapedSlashes(json::write({{"expected_version", expectedVersion},
                                                           {"enabled", enabled},
                                                           {"providers", providers},
                                                           {"readers", readerTexts}}));
  ActivityConsentResult result = call<ActivityConsentResult>(
      group, ActivityRequestSigner(identity), ActivityOperation::deviceConsent, viewOf(body), now, cancellation);
  const ActivityDeviceConsent& recorded = result.consent;
  if (result.consentVersion <= expectedVersion || recorded.version != result.consentVersion ||
      recorded.enabled != enabled || asSet(recorded.providers) != providers || asSet(recorded.readers) != readers) {
    fail(ActivityError::invalidResponse);
  }
  return result;
}

ActivityDelegateRegistration ActivityArchiveClient::registerDelegate(const encoding::Uuid& group,
                                                                     const DeviceIdentity& identity,
                                                                     std::uint64_t expectedConsentVersion,
                                                                     ByteView publicKey, std::uint64_t now,
                                                                     const http::CancellationToken* cancellation) const {
  if (publicKey.size() != 32 || expectedConsentVersion == 0) fail(ActivityError::invalidConfiguration);
  const std::string body = withEscapedSlashes(
      json::write({{"expected_consent_version", expectedConsentVersion}, {"public_key", encoding::base64(publicKey)}}));
  ActivityDelegateRegistration registration = call<ActivityDelegateRegistration>(
      group, ActivityRequestSigner(identity), ActivityOperation::registerDelegate, viewOf(body), now, cancellation);
  if (!registration.registered || registration.consentVersion != expectedConsentVersion) {
    fail(ActivityError::invalidResponse);
  }
  return registration;
}

ActivityIngestReceipt ActivityArchiveClient::ingest(const ActivityBatch& batch, const encoding::Uuid& group,
                                                    const ActivityRequestSigner& signer, std::uint64_t now,
                                                    const http::CancellationToken* cancellation) const {
  if (batch.events.empty() || batch.events.size() > maxBatchEvents) fail(ActivityError::invalidEvent);
  for (const ActivityEvent& event : batch.events) {
    if (event.deviceGroup() != group || event.deviceID() != signer.device) fail(ActivityError::invalidEvent);
  }
  const std::string body = batch.encoded();
  ActivityIngestReceipt receipt =
      call<ActivityIngestReceipt>(group, signer, ActivityOperation::ingest, viewOf(body), now, cancellation);
  if (receipt.batchID != batch.batchID) fail(ActivityError::invalidAcknowledgement);
  std::set<encoding::Uuid> answered;
  for (const auto* list : {&receipt.acceptedEventIDs, &receipt.duplicateEventIDs}) {
    for (const encoding::Uuid& event : *list) {
      if (!answered.insert(event).second) fail(ActivityError::invalidAcknowledgement);
    }
  }
  std::set<encoding::Uuid> sent;
  for (const ActivityEvent& event : batch.events) sent.insert(event.eventID());
  if (answered != sent) fail(ActivityError::invalidAcknowledgement);
  return receipt;
}

ActivityIngestReceipt ActivityArchiveClient::ingest(const ActivityBatch& batch, const encoding::Uuid& group,
                                                    const DeviceIdentity& identity, std::uint64_t now,
                                                    const http::CancellationToken* cancellation) const {
  return ingest(batch, group, ActivityRequestSigner(identity), now, cancellation);
}

}  // namespace quillix
