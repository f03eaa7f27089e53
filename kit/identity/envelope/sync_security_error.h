#pragma once

namespace quillix {

// The failures of sealed group events, in their fixed order.
enum class SyncSecurityError {
  invalidEnvelope,
  untrustedDevice,
  wrongGroupOrEpoch,
  invalidSignature,
  replay,
  expired,
  invalidPayload,
};

}  // namespace quillix
