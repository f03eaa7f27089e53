#pragma once

namespace quillix {

// What receiving a wire did.
enum class ReceiveOutcome {
  applied,            // another device's event, opened and applied
  duplicate,          // the same envelope came before; nothing changed
  ignoredOwnMessage,  // this device's own event came back: recorded, not applied
};

}  // namespace quillix
