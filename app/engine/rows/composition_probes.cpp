#include "app/engine/rows/composition_probes.h"

namespace quillix {

BridgeSession CompositionProbes::session(KeptProbeSessions::Kind kind, bool nineKey) {
  return sessions_.session(kind, [&] { return ProbeSession(bridge_, nineKey).release(); });
}

BridgeSession CompositionProbes::session(KeptProbeSessions::Kind kind,
                                         std::initializer_list<std::pair<ProbeSession::Setting, bool>> settings) {
  return sessions_.session(kind, [&] { return ProbeSession(bridge_, settings).release(); });
}

void CompositionProbes::release(bool bridgeLive) {
  rows_.clear();
  sessions_.release(bridge_, bridgeLive);
}

}  // namespace quillix
