#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "kit/identity/pairing/device_invitation.h"
#include "kit/identity/pairing/pair_request.h"
#include "kit/identity/pairing/pairing_challenge.h"
#include "kit/identity/pairing/quick_pair_qr.h"
#include "kit/identity/pairing/quick_pair_ticket.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"
#include "platform/url/url.h"

namespace quillix::sync {

// This device's place in its device group and the marks the sync passes
// leave between runs: the whole content of "session-config-v1.json". Every
// field but the two consents is optional; absent means not set. The JSON
// keys are the field names.
struct SyncConfiguration {
  std::optional<Url> endpoint;
  std::optional<encoding::Uuid> group;
  bool learning = false;
  bool clipboard = false;
  std::optional<bool> automaticClipboard;
  std::optional<std::string> automaticClipboardGeneration;
  std::optional<bool> newGroupSharingDefaultsPending;
  // True from founding a group on this device until a relay first answers
  // for it: until then nothing of the group has left this device.
  std::optional<bool> groupUnconfirmed;
  std::optional<DeviceInvitation> joining;
  std::optional<PairRequest> request;
  std::optional<PairingChallenge> challenge;
  std::optional<PairRequest> ownerRequest;
  std::optional<QuickPairTicket> ticket;
  std::optional<QuickPairQR> quickQR;
  std::optional<std::uint64_t> ticketEpoch;
  std::optional<std::string> pendingQuickCode;
  std::optional<Url> pendingQuickURL;
  std::optional<bool> quickJoining;
  std::optional<std::uint64_t> quickDeadline;
  std::optional<bool> profileRegistered;
  std::optional<std::uint64_t> lastActivity;
  std::optional<std::int64_t> idleDays;
  std::optional<std::string> personalEpoch;
  std::optional<bool> wipePending;
  std::optional<std::string> departed;
  std::optional<Bytes> lastLearningDigest;
  std::optional<encoding::Uuid> lastLearningGroup;
  std::optional<std::uint64_t> lastLearningEpoch;
  std::optional<std::uint64_t> lastLearningPublishAt;
  std::optional<std::uint64_t> lastFullLearningRepairAt;
  std::optional<Bytes> lastRecencyDigest;
  std::optional<encoding::Uuid> lastRecencyGroup;
  std::optional<std::uint64_t> lastRecencyEpoch;
  std::optional<std::uint64_t> lastRecencyPublishAt;
  std::optional<Url> conditionalRecencyEndpoint;
  std::optional<encoding::Uuid> recencyCacheGroup;
  std::optional<std::uint64_t> recencyCacheEpoch;
  std::optional<std::string> recencyOwnEvent;
  std::optional<std::map<std::string, std::string>> recencyPeerEvents;
  std::optional<bool> cloudMigrationRequested;
  std::optional<encoding::Uuid> cloudInstallation;
  std::optional<bool> cloudRevocationPending;
  std::optional<std::uint64_t> lastCloudModelVerifiedAt;
  std::optional<encoding::Uuid> cloudVerifiedGroup;
  std::optional<std::uint64_t> cloudVerifiedEpoch;
  std::optional<encoding::Uuid> cloudVerifiedInstallation;
  std::optional<std::uint64_t> lastRecencyCompatibilitySuccessAt;
  std::optional<encoding::Uuid> recencyCompatibilityGroup;
  std::optional<std::uint64_t> recencyCompatibilityEpoch;

  // An absent field is left out, never written as null.
  json::Value toJson() const;
  // "learning" and "clipboard" are required booleans; any other key may be
  // missing or null (both absent), and unknown keys are ignored. One value
  // of a wrong type, one invalid URL, UUID or Base64 text, or one nested
  // record failing its own decoding fails the whole decoding.
  static SyncConfiguration fromJson(const json::Value& value);
  // The stored text, holding only the members read.
  static SyncConfiguration decode(ByteView stored);

  // Forgets a way into a group: the invitation, the request, its challenge
  // and the quick join's fields.
  void clearJoining();
};

}  // namespace quillix::sync
