#include "kit/identity/replica/received_clipboard.h"

#include "platform/json/json_read.h"

namespace quillix {

json::Value ReceivedClipboard::toJson() const {
  json::Value object{{"id", id.text()}, {"sender", sender.text()}, {"text", text}, {"expiresAt", expiresAt}};
  if (wireEvent) object["wireEvent"] = wireEvent->text();
  return object;
}

ReceivedClipboard ReceivedClipboard::fromJson(const json::Value& value) {
  return {json::read<encoding::Uuid>(value, "id"), json::read<encoding::Uuid>(value, "sender"),
          json::read<std::string>(value, "text"), json::read<std::uint64_t>(value, "expiresAt"),
          json::readIfPresent<encoding::Uuid>(value, "wireEvent")};
}

}  // namespace quillix
