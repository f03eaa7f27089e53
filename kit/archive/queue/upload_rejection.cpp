#include "kit/archive/queue/upload_rejection.h"

#include "platform/json/json.h"

namespace quillix {

std::string UploadRejection::encoded() const {
  return json::write({{"reason", reason}, {"batchID", batchID.text()}, {"generation", generation.text()}});
}

std::optional<UploadRejection> UploadRejection::decoded(std::string_view text) {
  try {
    const json::Value object = json::parse(text);
    return UploadRejection{object.at("reason").get<std::string>(),
                           encoding::Uuid::parse(object.at("batchID").get<std::string>()),
                           encoding::Uuid::parse(object.at("generation").get<std::string>())};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quillix
