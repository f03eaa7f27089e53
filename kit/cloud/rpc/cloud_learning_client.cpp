#include "kit/cloud/rpc/cloud_learning_client.h"

#include "kit/cloud/rpc/cloud_learning_request.h"
#include "platform/json/json_members.h"

namespace quillix {

CloudLearningClient::CloudLearningClient(std::shared_ptr<const CloudLearningTransport> transport)
    : transport_(std::move(transport)) {}

json::Value CloudLearningClient::exchange(std::uint8_t operation, const json::Value& body,
                                          std::span<const json::Kept> resultMembers, const encoding::Uuid& group,
                                          const DeviceIdentity& identity, std::uint64_t now,
                                          const http::CancellationToken* cancellation) const {
  const std::string bodyText = json::write(body);
  const auto request = CloudLearningRequest::sign(group, identity, operation, viewOf(bodyText), now);
  const Bytes answer = transport_->send(request, cancellation);
  if (answer.size() > kCloudLearningAnswerCap) fail(CloudLearningError::oversized);
  const json::Kept envelope[] = {{"version"}, {"operation"}, {"result", json::Kept::object, resultMembers}};
  return json::parseMembers(answer, envelope);
}

CloudLearningStatus CloudLearningClient::status(const encoding::Uuid& group, const DeviceIdentity& identity,
                                                std::uint64_t now, const http::CancellationToken* cancellation) const {
  return rpc<CloudLearningStatus>(1, json::Value::object(), group, identity, now, cancellation);
}

CloudLearningStatus CloudLearningClient::configureGroup(std::uint64_t expectedVersion, bool enabled,
                                                        const encoding::Uuid& group, const DeviceIdentity& identity,
                                                        std::uint64_t now,
                                                        const http::CancellationToken* cancellation) const {
  const json::Value body = {{"expected_version", expectedVersion}, {"enabled", enabled}};
  return rpc<CloudLearningStatus>(2, body, group, identity, now, cancellation);
}

CloudLearningStatus CloudLearningClient::configureDevice(std::uint64_t expectedVersion, bool enabled,
                                                         const encoding::Uuid& installation,
                                                         const encoding::Uuid& group, const DeviceIdentity& identity,
                                                         std::uint64_t now,
                                                         const http::CancellationToken* cancellation) const {
  const json::Value body = {
      {"expected_version", expectedVersion}, {"enabled", enabled}, {"installation_id", installation.text()}};
  return rpc<CloudLearningStatus>(3, body, group, identity, now, cancellation);
}

}  // namespace quillix
