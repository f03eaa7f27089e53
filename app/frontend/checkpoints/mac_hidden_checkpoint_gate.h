#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace quillix {

// The focus and input bookkeeping of the hidden checkpoints: who has focus,
// how much may have been learned, and what the last completed run covered.
struct MacHiddenCheckpointGate {
  // The gate's values when a run was scheduled; every stage of the run
  // checks them again.
  struct Ticket {
    std::uint64_t generation = 0;
    std::uint64_t dirty = 0;
  };

  std::set<std::string> activeOwners;
  // Raised at every activation and deactivation.
  std::uint64_t generation = 0;
  // Starts ahead of `completedDirty`, so the first hidden period after
  // launch always runs.
  std::uint64_t dirty = 1;
  std::uint64_t completedDirty = 0;
  std::optional<std::string> externalFingerprint;
  // Uptime seconds when the last owner went away.
  std::optional<double> hiddenSince;
  // The maintenance engine is inside its native step.
  bool nativeRunning = false;
  double cooldown = 15.0;

  Ticket ticket() const { return {generation, dirty}; }
};

}  // namespace quillix
