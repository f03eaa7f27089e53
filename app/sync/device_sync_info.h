#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/identity/pairing/quick_pair_ticket.h"
#include "kit/identity/replica/received_clipboard.h"
#include "kit/relay/device_group_status.h"
#include "platform/url/url.h"

namespace quillix::sync {

// What the devices pages show of the group and what the command line
// prints; equal snapshots tell the pages that nothing changed.
struct DeviceSyncInfo {
  std::optional<QuickPairTicket> ticket;  // the live quick-pair ticket, for a device in control
  std::optional<Url> quickInvitation;     // that ticket's link
  bool quickJoining = false;
  bool configured = false;  // in a group whose state the replica holds
  bool unconfirmed = false;  // founded here, and no relay has answered for it yet
  bool canManage = false;
  std::int64_t count = 0;  // members of the current statement, this device included
  std::string endpoint;    // the joining invitation's while joining; empty without one
  std::optional<Url> invitation;
  bool learning = false;
  bool clipboard = false;
  bool automaticClipboard = false;
  bool automaticClipboardReadPaused = false;  // the session has no source for it
  std::optional<std::string> code;            // the approving or the joining side's code
  bool ownerPending = false;
  bool joining = false;
  std::vector<ReceivedClipboard> clips;
  std::vector<GroupDeviceStatus> devices;
  std::uint64_t joiningExpiresAt = 0;
  bool joiningExpired = false;
  std::optional<std::string> departed;
  bool cloudLearning = false;
  std::string cloudPhase;

  friend bool operator==(const DeviceSyncInfo&, const DeviceSyncInfo&) = default;
};

}  // namespace quillix::sync
