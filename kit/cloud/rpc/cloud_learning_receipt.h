#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/cloud/rpc/cloud_learning_delta.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

// The service's answer to one upload of learning events. Read only.
struct CloudLearningReceipt {
  // One refused event, with the service's reason as it comes.
  struct Rejection {
    encoding::Uuid eventID;
    std::string reason;

    static Rejection fromJson(const json::Value& value);
  };

  std::vector<encoding::Uuid> acceptedEventIDs;
  std::optional<std::vector<Rejection>> rejectedEventIDs;
  std::uint64_t receivedDeviceSeq = 0;
  std::uint64_t generation = 0;
  std::uint64_t consentVersion = 0;
  std::optional<std::vector<CloudLearningTombstone>> termGenerations;

  static CloudLearningReceipt fromJson(const json::Value& value);
};

}  // namespace quillix
