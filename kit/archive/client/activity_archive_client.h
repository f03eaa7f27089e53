#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "kit/archive/queue/activity_batch.h"
#include "kit/archive/request/activity_request_signer.h"
#include "kit/archive/request/signed_activity_request.h"
#include "kit/archive/server/activity_server_records.h"
#include "kit/archive/transport/activity_archive_transport.h"
#include "kit/identity/device_identity.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/http/http_exchange.h"
#include "platform/url/url.h"

namespace quillix {

// The typed client of the archive server. Each operation checks its
// arguments before anything is signed, sends one signed request and checks
// that the reply answers it. It keeps no state and retries nothing; the
// transport's failures and the JSON layer's are passed on unchanged.
class ActivityArchiveClient {
 public:
  static constexpr std::size_t maxReplyBytes = 2'097'152;
  static constexpr std::size_t maxBatchEvents = 128;

  // The endpoint is known only for an HTTP transport.
  explicit ActivityArchiveClient(std::shared_ptr<const ActivityArchiveTransport> transport);
  // An HTTP transport with loopback HTTP refused (`invalidEndpoint`).
  explicit ActivityArchiveClient(const Url& endpoint);

  const std::optional<Url>& endpoint() const { return endpoint_; }

  // The status must name `group` and the signer's device (`invalidResponse`).
  ActivityServerStatus status(const encoding::Uuid& group, const ActivityRequestSigner& signer, std::uint64_t now,
                              const http::CancellationToken* cancellation = nullptr) const;
  ActivityServerStatus status(const encoding::Uuid& group, const DeviceIdentity& identity, std::uint64_t now,
                              const http::CancellationToken* cancellation = nullptr) const;

  // Retention 1…3,650 days and 1 MiB…4 GiB, else `invalidConfiguration`.
  ActivityGroupPolicy setGroupPolicy(const encoding::Uuid& group, const DeviceIdentity& identity,
                                     std::uint64_t expectedVersion, bool enabled, std::int64_t retentionDays,
                                     std::int64_t maxGroupBytes, std::uint64_t now,
                                     const http::CancellationToken* cancellation = nullptr) const;

  // 1…32 valid providers and 1…128 readers, else `invalidConfiguration`; the
  // result must record exactly this consent under a newer version
  // (`invalidResponse`).
  ActivityConsentResult setDeviceConsent(const encoding::Uuid& group, const DeviceIdentity& identity,
                                         std::uint64_t expectedVersion, bool enabled,
                                         const std::set<std::string>& providers,
                                         const std::set<encoding::Uuid>& readers, std::uint64_t now,
                                         const http::CancellationToken* cancellation = nullptr) const;

  // A 32-byte key and a consent version above 0, else `invalidConfiguration`;
  // the key must be registered under that version (`invalidResponse`).
  ActivityDelegateRegistration registerDelegate(const encoding::Uuid& group, const DeviceIdentity& identity,
                                                std::uint64_t expectedConsentVersion, ByteView publicKey,
                                                std::uint64_t now,
                                                const http::CancellationToken* cancellation = nullptr) const;

  // 1…128 events of `group` and the signer's device, else `invalidEvent`;
  // the receipt must answer this batch, each event exactly once
  // (`invalidAcknowledgement`).
  ActivityIngestReceipt ingest(const ActivityBatch& batch, const encoding::Uuid& group,
                               const ActivityRequestSigner& signer, std::uint64_t now,
                               const http::CancellationToken* cancellation = nullptr) const;
  ActivityIngestReceipt ingest(const ActivityBatch& batch, const encoding::Uuid& group, const DeviceIdentity& identity,
                               std::uint64_t now, const http::CancellationToken* cancellation = nullptr) const;

 private:
  // Signs, sends and reads the reply envelope with its result record.
  template <typename Record>
  Record call(const encoding::Uuid& group, const ActivityRequestSigner& signer, ActivityOperation operation,
                   ByteView body, std::uint64_t now, const http::CancellationToken* cancellation) const;

  std::shared_ptr<const ActivityArchiveTransport> transport_;
  std::optional<Url> endpoint_;
};

}  // namespace quillix
