#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

// One clipboard text received through a device group. No field is checked.
struct ReceivedClipboard {
  encoding::Uuid id;
  encoding::Uuid sender;
  std::string text;
  std::uint64_t expiresAt = 0;
  std::optional<encoding::Uuid> wireEvent;  // the carrying event, when recorded

  // The carrying event when recorded, else the item's own id.
  const encoding::Uuid& eventID() const { return wireEvent ? *wireEvent : id; }

  // "wireEvent" is left out when absent.
  json::Value toJson() const;
  static ReceivedClipboard fromJson(const json::Value& value);

  friend bool operator==(const ReceivedClipboard&, const ReceivedClipboard&) = default;
};

}  // namespace quillix
