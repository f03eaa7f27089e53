#include "kit/relay/endpoint_rule.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "kit/relay/relay_client_error.h"

namespace quillix {

bool isAcceptableEndpoint(const Url& endpoint, bool allowLoopbackHTTP) {
  if (!endpoint.host() || endpoint.host()->empty()) return false;
  if (endpoint.user() || endpoint.password() || endpoint.query() || endpoint.fragment()) return false;
  if (endpoint.scheme() == "https") return true;
  if (!allowLoopbackHTTP || endpoint.scheme() != "http") return false;
  std::string host = *endpoint.host();
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  constexpr std::array<std::string_view, 4> loopback = {"127.0.0.1", "localhost", "::1", "[::1]"};
  return std::find(loopback.begin(), loopback.end(), host) != loopback.end();
}

void requireRelayEndpoint(const Url& endpoint, bool allowLoopbackHTTP) {
  if (!isAcceptableEndpoint(endpoint, allowLoopbackHTTP)) throw RelayClientFailure(RelayClientError::invalidEndpoint);
}

}  // namespace quillix
