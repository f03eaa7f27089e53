#pragma once

#include "platform/url/url.h"

namespace quillix {

// The group servers' endpoint rule applied to an archive server address;
// a refusal fails with `ActivityError::invalidEndpoint`.
void requireArchiveEndpoint(const Url& endpoint, bool allowLoopbackHTTP);

}  // namespace quillix
