#include "app/engine/rows/kept_probe_sessions.h"

namespace quillix {

BridgeSession KeptProbeSessions::session(Kind kind, const std::function<BridgeSession()>& open) {
  auto& kept = kept_[static_cast<std::size_t>(kind)];
  if (kept.id == 0) kept = {open(), false};
  return kept.id;
}

bool KeptProbeSessions::markUsed(Kind kind) {
  auto& kept = kept_[static_cast<std::size_t>(kind)];
  const bool used = kept.used;
  kept.used = kept.id != 0;
  return used;
}

void KeptProbeSessions::release(EngineBridge& bridge, bool destroy) {
  for (auto kept = kept_.rbegin(); kept != kept_.rend(); ++kept) {
    if (destroy && kept->id != 0) bridge.destroySession(kept->id);
    *kept = {};
  }
}

}  // namespace quillix
