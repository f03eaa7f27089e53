#pragma once

#include <optional>

#include "platform/bytes.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// One element of a pull answer: the sorted-key wire of a valid envelope, or
// no wire for an element that failed the envelope's checks but named its
// event, so that the caller can acknowledge it and move on.
struct PulledEvent {
  encoding::Uuid event;
  std::optional<Bytes> wire;

  friend bool operator==(const PulledEvent&, const PulledEvent&) = default;
};

}  // namespace quillix
