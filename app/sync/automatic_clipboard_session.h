#pragma once

#include <string>
#include <vector>

#include "kit/identity/replica/received_clipboard.h"
#include "platform/encoding/uuid.h"

namespace quillix::sync {

// What the pasteboard bridge works with while the automatic exchange is on.
struct AutomaticClipboardSession {
  // "GROUP:epoch:personal epoch:generation": everything the bridge and the
  // live clipboard keep is bound to one scope.
  std::string scope;
  encoding::Uuid device;
  std::vector<ReceivedClipboard> clips;  // the relay's and the live clips, merged
  bool outgoingPending = false;          // this device's clipboard messages still wait

  friend bool operator==(const AutomaticClipboardSession&, const AutomaticClipboardSession&) = default;
};

}  // namespace quillix::sync
