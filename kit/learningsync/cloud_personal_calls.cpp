#include "kit/learningsync/cloud_personal_calls.h"

#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/cloud/rpc/cloud_learning_request.h"
#include "kit/cloud/rpc/wire_json.h"

namespace quillix {
namespace {

constexpr std::uint8_t kPutOperation = 8;
constexpr std::uint8_t kPullOperation = 9;

json::Value putBody(const std::vector<CloudPersonalRecord>& records, std::uint64_t generation,
                    std::uint64_t consentVersion, const encoding::Uuid& installation) {
  return {{"generation", generation},
          {"consent_version", consentVersion},
          {"installation_id", installation.text()},
          {"records", cloudwire::listToJson(records)}};
}

}  // namespace

CloudPersonalPutResult putPersonal(const CloudLearningClient& client, const std::vector<CloudPersonalRecord>& records,
                                   std::uint64_t generation, std::uint64_t consentVersion,
                                   const encoding::Uuid& installation, const encoding::Uuid& group,
                                   const DeviceIdentity& identity, std::uint64_t now,
                                   const http::CancellationToken* cancellation) {
  if (records.empty() || records.size() > kCloudPersonalBatch || generation == 0) fail(CloudLearningError::invalid);
  const CloudPersonalPutResult result =
      client.rpc<CloudPersonalPutResult>(kPutOperation, putBody(records, generation, consentVersion, installation),
                                         group, identity, now, cancellation);
  if (!result.accepted || std::uint64_t(result.applied) > records.size()) fail(CloudLearningError::invalid);
  return result;
}

CloudPersonalPage pullPersonal(const CloudLearningClient& client, std::uint64_t after, std::uint64_t generation,
                               std::uint64_t consentVersion, const encoding::Uuid& installation,
                               const encoding::Uuid& group, const DeviceIdentity& identity, std::uint64_t now,
                               const http::CancellationToken* cancellation) {
  const json::Value body = {{"generation", generation},
                            {"consent_version", consentVersion},
                            {"after_version", after},
                            {"installation_id", installation.text()},
                            {"limit", std::int64_t(kCloudPersonalBatch)}};
  CloudPersonalPage page =
      client.rpc<CloudPersonalPage>(kPullOperation, body, group, identity, now, cancellation);
  if (page.records.size() > kCloudPersonalBatch || page.nextVersion < after) fail(CloudLearningError::invalid);
  if (!page.hasMore && page.version < page.nextVersion) fail(CloudLearningError::invalid);
  // A page that promises more but does not move would be asked for again
  // and again, and nothing after it would ever arrive.
  if (page.hasMore && page.nextVersion == after) fail(CloudLearningError::invalid);
  return page;
}

std::vector<std::vector<CloudPersonalRecord>> uploadSlices(const std::vector<CloudPersonalRecord>& pending,
                                                           std::uint64_t generation, std::uint64_t consentVersion,
                                                           const encoding::Uuid& installation) {
  // Records are the body's last member, so a body is its empty form plus
  // each record's text and a comma between two of them.
  const std::size_t emptyBody = json::write(putBody({}, generation, consentVersion, installation)).size();
  std::vector<std::vector<CloudPersonalRecord>> slices;
  std::size_t bodySize = 0;
  for (const CloudPersonalRecord& record : pending) {
    const std::size_t recordSize = json::write(toJson(record)).size();
    if (emptyBody + recordSize > kCloudLearningBodyLimit) fail(CloudLearningError::invalid);
    const bool fits = !slices.empty() && slices.back().size() < kCloudPersonalBatch &&
                      bodySize + 1 + recordSize <= kCloudLearningBodyLimit;
    if (fits) {
      bodySize += 1 + recordSize;
    } else {
      slices.emplace_back();
      bodySize = emptyBody + recordSize;
    }
    slices.back().push_back(record);
  }
  return slices;
}

}  // namespace quillix
