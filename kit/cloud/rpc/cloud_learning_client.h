#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "kit/cloud/components/cloud_learning_component_records.h"
#include "kit/cloud/rpc/cloud_learning_delta.h"
#include "kit/cloud/rpc/cloud_learning_event.h"
#include "kit/cloud/rpc/cloud_learning_receipt.h"
#include "kit/cloud/rpc/cloud_learning_rpc_response.h"
#include "kit/cloud/rpc/cloud_learning_status.h"
#include "kit/cloud/rpc/cloud_learning_text_policy.h"
#include "kit/cloud/rpc/cloud_learning_transport.h"
#include "kit/identity/device_identity.h"
#include "platform/encoding/uuid.h"
#include "platform/http/http_exchange.h"
#include "platform/json/json.h"
#include "platform/json/json_members.h"

namespace quillix {

// The typed front of the cloud learning service: one signed round trip per
// call, answers checked against what was asked. Every call blocks the
// calling thread, which must hold no lock of its own across it; the
// optional token cancels the exchange. Nothing is retried or cached.
class CloudLearningClient {
 public:
  static constexpr std::size_t kLargestBatch = 128;
  static constexpr std::uint64_t kPageLimit = 8;

  explicit CloudLearningClient(std::shared_ptr<const CloudLearningTransport> transport);

  // Operation 1, body {}.
  CloudLearningStatus status(const encoding::Uuid& group, const DeviceIdentity& identity, std::uint64_t now,
                             const http::CancellationToken* cancellation = nullptr) const;
  // Operation 2: the group's switch, against the policy version last seen.
  CloudLearningStatus configureGroup(std::uint64_t expectedVersion, bool enabled, const encoding::Uuid& group,
                                     const DeviceIdentity& identity, std::uint64_t now,
                                     const http::CancellationToken* cancellation = nullptr) const;
  // Operation 3: this installation's consent, against the consent version last seen (0: none).
  CloudLearningStatus configureDevice(std::uint64_t expectedVersion, bool enabled, const encoding::Uuid& installation,
                                      const encoding::Uuid& group, const DeviceIdentity& identity, std::uint64_t now,
                                      const http::CancellationToken* cancellation = nullptr) const;
  // Operation 4: 1 to 128 valid events of distinct ids whose texts the
  // policy allows, under non-zero generation and consent version, checked
  // before anything is signed; the receipt must echo both, answer every
  // event exactly once and hold the batch's largest sequence.
  CloudLearningReceipt ingest(const std::vector<CloudLearningEvent>& events, std::uint64_t generation,
                              std::uint64_t consentVersion, const encoding::Uuid& installation,
                              const CloudLearningTextPolicy& policy, const encoding::Uuid& group,
                              const DeviceIdentity& identity, std::uint64_t now,
                              const http::CancellationToken* cancellation = nullptr) const;
  // Operation 5: the next page from `fromVersion`, at most 8 versions asked for.
  CloudLearningDelta pull(std::uint64_t generation, std::uint64_t fromVersion, const encoding::Uuid& group,
                          const DeviceIdentity& identity, std::uint64_t now,
                          const http::CancellationToken* cancellation = nullptr) const;

  // Operation 6: at most 128 records, generation not 0, a known history
  // mode, every record valid (its own `InputDataError` passes on) with its
  // producer's upper-case text as its one count key, all checked before
  // anything is signed (`invalid`); the receipt must answer this publication
  // with 0 to as many changed records as were sent and a 64-character digest.
  CloudLearningComponentReceipt publishComponents(const CloudLearningComponentPublication& publication,
                                                  const encoding::Uuid& group, const DeviceIdentity& identity,
                                                  std::uint64_t now,
                                                  const http::CancellationToken* cancellation = nullptr) const;
  // Operation 7: the service's copy of a producer's component, which must be
  // that producer's, within the profile's records, consistent in existence
  // and revision and hash to its digest (`badHash`).
  CloudLearningComponentSnapshot componentSnapshot(const encoding::Uuid& producer, std::uint64_t generation,
                                                   std::uint64_t consentVersion, const encoding::Uuid& installation,
                                                   const encoding::Uuid& group, const DeviceIdentity& identity,
                                                   std::uint64_t now,
                                                   const http::CancellationToken* cancellation = nullptr) const;

  // The one round trip of every operation, for the cloud learning and
  // learning sync operations only: writes `body` with sorted keys, signs it
  // as `operation`, sends it, caps the answer, reads the envelope (a JSON
  // error passes on unchanged), requires version 1 and the operation sent
  // (`invalid`) and returns the `Result` read from it.
  template <typename Result>
  Result rpc(std::uint8_t operation, const json::Value& body, const encoding::Uuid& group,
             const DeviceIdentity& identity, std::uint64_t now,
             const http::CancellationToken* cancellation = nullptr) const {
    const json::Value answer = exchange(operation, body, Result::readMembers, group, identity, now, cancellation);
    auto response = CloudLearningRPCResponse<Result>::fromJson(answer, Result::fromJson);
    response.requireAnswerTo(operation);
    return std::move(response.result);
  }

 private:
  // Signs, sends and caps; the answer parsed for the envelope and, of its
  // result, the members `resultMembers` names.
  json::Value exchange(std::uint8_t operation, const json::Value& body, std::span<const json::Kept> resultMembers,
                       const encoding::Uuid& group, const DeviceIdentity& identity, std::uint64_t now,
                       const http::CancellationToken* cancellation) const;

  std::shared_ptr<const CloudLearningTransport> transport_;
};

}  // namespace quillix
