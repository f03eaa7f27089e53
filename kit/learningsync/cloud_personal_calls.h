#pragma once

#include <cstdint>
#include <vector>

#include "kit/cloud/rpc/cloud_learning_client.h"
#include "kit/learningsync/cloud_personal_records.h"

namespace quillix {

inline constexpr std::size_t kCloudPersonalBatch = 256;

// Uploads 1 to 256 records under a non-zero generation, checked before
// anything is signed (`invalid`); the answer must be accepted and apply at
// most as many records as were sent. The signed call's failures pass on.
CloudPersonalPutResult putPersonal(const CloudLearningClient& client, const std::vector<CloudPersonalRecord>& records,
                                   std::uint64_t generation, std::uint64_t consentVersion,
                                   const encoding::Uuid& installation, const encoding::Uuid& group,
                                   const DeviceIdentity& identity, std::uint64_t now,
                                   const http::CancellationToken* cancellation = nullptr);

// The page of at most 256 records stored after `after`. A page must not go
// back, must not end before its own next version, and a page that promises
// more must move on (`invalid`); its records are checked by `incoming`.
CloudPersonalPage pullPersonal(const CloudLearningClient& client, std::uint64_t after, std::uint64_t generation,
                               std::uint64_t consentVersion, const encoding::Uuid& installation,
                               const encoding::Uuid& group, const DeviceIdentity& identity, std::uint64_t now,
                               const http::CancellationToken* cancellation = nullptr);

// The pending records cut, in order, into consecutive uploads of at most
// 256 records whose bodies stay within the request's body limit; `invalid`
// for a record too large to go alone.
std::vector<std::vector<CloudPersonalRecord>> uploadSlices(const std::vector<CloudPersonalRecord>& pending,
                                                           std::uint64_t generation, std::uint64_t consentVersion,
                                                           const encoding::Uuid& installation);

}  // namespace quillix
