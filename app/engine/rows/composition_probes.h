#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "app/engine/engine_bridge.h"
#include "app/engine/rows/kept_probe_sessions.h"
#include "app/engine/rows/probe_row_memory.h"
#include "app/engine/rows/probe_session.h"

namespace quillix {

// The private probe sessions of one composition and the rows they gave,
// owned together so that a key probes only inputs it has not seen and opens
// no session twice; both are let go when the composition ends or commits.
class CompositionProbes {
 public:
  explicit CompositionProbes(EngineBridge& bridge) : bridge_(bridge) {}
  CompositionProbes(const CompositionProbes&) = delete;
  CompositionProbes& operator=(const CompositionProbes&) = delete;

  // The kept private session of the kind, opened in the mode given, or
  // switched into its modes in the order given; 0 when that failed.
  BridgeSession session(KeptProbeSessions::Kind kind, bool nineKey);
  BridgeSession session(KeptProbeSessions::Kind kind,
                        std::initializer_list<std::pair<ProbeSession::Setting, bool>> settings);
  // Whether the kind's session read an input before; from now on it has.
  bool markUsed(KeptProbeSessions::Kind kind) { return sessions_.markUsed(kind); }
  // The rows an earlier probe of the input gave, or those `probe` reads now.
  std::optional<std::span<const ProbeRowMemory::Row>> rows(ProbeRowMemory::Kind kind, const std::string& input,
                                                           std::int64_t limit, const ProbeRowMemory::Probe& probe) {
    return rows_.rows(kind, input, limit, probe);
  }
  // The same for probes a key's answer need not wait for: once the limit
  // of such probes is spent, an input not probed before gives none and the
  // rows read are marked incomplete.
  std::optional<std::span<const ProbeRowMemory::Row>> deferrableRows(ProbeRowMemory::Kind kind,
                                                                     const std::string& input, std::int64_t limit,
                                                                     const ProbeRowMemory::Probe& probe);
  // At most `probes` deferrable probes from now on, and after the first
  // none once `until` has passed; none: as many as asked.
  void limitDeferrable(std::optional<std::int64_t> probes,
                       std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max()) {
    deferrableLeft_ = probes;
    deferrableUntil_ = until;
    deferrableRun_ = 0;
    skippedDeferrable_ = false;
  }
  // A deferrable probe was skipped since the limit was set.
  bool skippedDeferrable() const { return skippedDeferrable_; }
  // The limit allows no probe at all: the reads are a key's answer.
  bool answering() const { return deferrableLeft_ && *deferrableLeft_ <= 0; }
  // Whether other work a key's answer need not wait for is put off: true
  // while answering, and the read is then incomplete, so that the slices
  // after the key do that work.
  bool putsOffDeferrable() {
    if (!answering()) return false;
    skippedDeferrable_ = true;
    return true;
  }
  // Forgets the probed rows and closes the sessions; after a bridge restart
  // (`bridgeLive` false) their ids are stale and only forgotten.
  void release(bool bridgeLive);

 private:
  EngineBridge& bridge_;
  ProbeRowMemory rows_;
  KeptProbeSessions sessions_;
  std::optional<std::int64_t> deferrableLeft_;
  std::chrono::steady_clock::time_point deferrableUntil_;
  std::int64_t deferrableRun_ = 0;
  bool skippedDeferrable_ = false;
};

}  // namespace quillix
