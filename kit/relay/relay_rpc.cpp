#include "kit/relay/relay_client.h"
#include "kit/relay/signed_relay_request.h"

namespace quillix {

Bytes RelayClient::rpc(const encoding::Uuid& group, const DeviceIdentity& identity, RelayOperation operation,
                       ByteView body, std::uint64_t now) const {
  const std::string encoded = SignedRelayRequest::sign(group, identity, operation, body, now).encoded();
  return request("POST", {"v1", "groups", group.text(), "rpc"}, viewOf(encoded), kRelayResponseCap);
}

}  // namespace quillix
