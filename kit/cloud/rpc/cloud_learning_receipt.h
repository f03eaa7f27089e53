#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/cloud/rpc/cloud_learning_delta.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"
#include "platform/json/json_members.h"

namespace quillix {

// The service's answer to one upload of learning events. Read only.
struct CloudLearningReceipt {
  // One refused event, with the service's reason as it comes.
  struct Rejection {
    encoding::Uuid eventID;
    std::string reason;

    static Rejection fromJson(const json::Value& value);
    static const json::Kept readMembers[2];
  };

  std::vector<encoding::Uuid> acceptedEventIDs;
  std::optional<std::vector<Rejection>> rejectedEventIDs;
  std::uint64_t receivedDeviceSeq = 0;
  std::uint64_t generation = 0;
  std::uint64_t consentVersion = 0;
  std::optional<std::vector<CloudLearningTombstone>> termGenerations;

  static CloudLearningReceipt fromJson(const json::Value& value);
  static const json::Kept readMembers[6];
};

inline constexpr json::Kept CloudLearningReceipt::Rejection::readMembers[2] = {{"event_id"}, {"reason"}};
inline constexpr json::Kept CloudLearningReceipt::readMembers[6] = {
    {"accepted_event_ids"},
    {"rejected_event_ids", json::Kept::list, Rejection::readMembers},
    {"received_device_seq"},
    {"generation"},
    {"consent_version"},
    {"term_generations", json::Kept::list, CloudLearningTombstone::readMembers}};

}  // namespace quillix
