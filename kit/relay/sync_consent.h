#pragma once

#include "kit/identity/membership/sync_domain.h"

namespace quillix {

// Whether learning and whether clipboard contents may be shared with the group.
struct SyncConsent {
  bool learning = false;
  bool clipboard = false;

  bool allows(SyncDomain domain) const { return domain == SyncDomain::learning ? learning : clipboard; }

  friend bool operator==(const SyncConsent&, const SyncConsent&) = default;
};

}  // namespace quillix
