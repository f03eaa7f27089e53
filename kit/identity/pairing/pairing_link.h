#pragma once

#include <string>
#include <string_view>

#include "platform/url/url.h"

namespace quillix {

// The shape join and quick-pair links share: scheme "quillix", a host naming
// the kind of link, and one query item "data".

// "quillix://<host>?data=<value>"; a URL that cannot be formed is
// PairingError::malformed.
Url pairingLink(std::string_view host, const std::string& value);

// The "data" value of `link` after the checks every reader makes, each a
// PairingError::malformed: the link splits; scheme and host exactly as
// given; no user, password or fragment (path and port are not looked at);
// exactly one query item, named "data", with a value.
std::string pairingLinkData(std::string_view link, std::string_view host);

}  // namespace quillix
