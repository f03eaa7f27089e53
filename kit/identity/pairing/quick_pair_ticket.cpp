#include "kit/identity/pairing/quick_pair_ticket.h"

#include <algorithm>

#include "platform/json/json_members.h"
#include "platform/json/json_read.h"

namespace quillix {

bool QuickPairTicket::isAccessCode(std::string_view code) {
  return code.size() == codeLength && std::ranges::all_of(code, [](char c) { return c >= '0' && c <= '9'; });
}

json::Value QuickPairTicket::toJson() const {
  return json::Value{{"ticket", ticket.text()}, {"code", code}, {"expiresAt", expiresAt}};
}

QuickPairTicket QuickPairTicket::fromJson(const json::Value& value) {
  return {json::read<encoding::Uuid>(value, "ticket"), json::read<std::string>(value, "code"),
          json::read<std::uint64_t>(value, "expiresAt")};
}

QuickPairTicket QuickPairTicket::decode(ByteView reply) {
  return fromJson(json::parseMembers(reply, {"ticket", "code", "expiresAt"}));
}

}  // namespace quillix
