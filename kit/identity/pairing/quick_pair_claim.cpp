#include "kit/identity/pairing/quick_pair_claim.h"

#include "platform/json/json_read.h"

namespace quillix {

json::Value QuickPairClaim::toJson() const {
  return json::Value{
      {"ticket", ticket.text()}, {"sponsor", sponsor.text()}, {"expiresAt", expiresAt}, {"request", request.toJson()}};
}

QuickPairClaim QuickPairClaim::fromJson(const json::Value& value) {
  return {json::read<encoding::Uuid>(value, "ticket"), json::read<encoding::Uuid>(value, "sponsor"),
          json::read<std::uint64_t>(value, "expiresAt"), PairRequest::fromJson(json::member(value, "request"))};
}

}  // namespace quillix
