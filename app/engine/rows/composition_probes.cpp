#include "app/engine/rows/composition_probes.h"

namespace quillix {

BridgeSession CompositionProbes::session(KeptProbeSessions::Kind kind, bool nineKey) {
  return sessions_.session(kind, [&] { return ProbeSession(bridge_, nineKey).release(); });
}

BridgeSession CompositionProbes::session(KeptProbeSessions::Kind kind,
                                         std::initializer_list<std::pair<ProbeSession::Setting, bool>> settings) {
  return sessions_.session(kind, [&] { return ProbeSession(bridge_, settings).release(); });
}

std::optional<std::span<const ProbeRowMemory::Row>> CompositionProbes::deferrableRows(
    ProbeRowMemory::Kind kind, const std::string& input, std::int64_t limit, const ProbeRowMemory::Probe& probe) {
  if (deferrableLeft_ && !rows_.knows(kind, input, limit)) {
    const bool late = deferrableRun_ > 0 && std::chrono::steady_clock::now() >= deferrableUntil_;
    if (*deferrableLeft_ <= 0 || late) {
      skippedDeferrable_ = true;
      return std::nullopt;
    }
    --*deferrableLeft_;
    ++deferrableRun_;
  }
  return rows_.rows(kind, input, limit, probe);
}

void CompositionProbes::release(bool bridgeLive) {
  rows_.clear();
  sessions_.release(bridge_, bridgeLive);
}

}  // namespace quillix
