#include "kit/archive/configuration/archive_endpoint.h"

#include "kit/archive/activity_error.h"
#include "kit/relay/endpoint_rule.h"

namespace quillix {

void requireArchiveEndpoint(const Url& endpoint, bool allowLoopbackHTTP) {
  if (!isAcceptableEndpoint(endpoint, allowLoopbackHTTP)) fail(ActivityError::invalidEndpoint);
}

}  // namespace quillix
