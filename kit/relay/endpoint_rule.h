#pragma once

#include "platform/url/url.h"

namespace quillix {

// The address check of every group server client: a non-empty host; no user,
// password, query or fragment (present counts, even empty); the scheme
// exactly "https", or with `allowLoopbackHTTP` exactly "http" to 127.0.0.1,
// localhost, ::1 or [::1] (host compared lower-cased). Each caller maps a
// refusal to its own error.
bool isAcceptableEndpoint(const Url& endpoint, bool allowLoopbackHTTP);
// The relay client's own mapping: a refusal is RelayClientError::invalidEndpoint.
void requireRelayEndpoint(const Url& endpoint, bool allowLoopbackHTTP);

}  // namespace quillix
