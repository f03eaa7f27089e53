#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/engine/engine_bridge.h"
#include "app/engine/rows/input_candidate.h"

namespace quillix {

// The plan a prediction row's assembly id names: the input it covers, its
// text and the readings of its syllables.
struct AssemblyPlan {
  std::string input;
  std::string text;
  std::vector<std::string> readings;
};

// The sentence prediction as the candidate and choice paths read it. Nothing
// on this platform predicts sentences, so the state stays as made: never
// complete, no head, no plans; invalidation keeps it so.
struct PredictionState {
  bool predictionComplete = false;
  std::int64_t predictionRevision = -1;
  std::vector<InputCandidate> predictionHead;
  std::int64_t predictionActiveOffset = 0;
  bool predictionSuspended = false;
  std::map<std::int64_t, AssemblyPlan> assemblyPlans;
  // A bridge session the engine opened for prediction lookups; 0: none.
  BridgeSession predictionProbe = 0;
  std::optional<std::string> pendingPredictionProbeInput;
};

// The own-commit replacement that waits for the next choice: the code and
// context it was recorded for, when (seconds since 1 January 2001), and what
// it replaced.
struct PendingReplacement {
  std::string code;
  std::string context;
  double time = 0;
  std::optional<std::string> rejectedText;
  std::optional<std::string> reading;

  static constexpr double lifetime = 120;
  // Counts for the first 120 s after it was made; a time in the future (the
  // wall clock stepped back) does not count, or the step would keep it alive.
  bool isCurrentAt(double now) const { return now >= time && now - time <= lifetime; }
};

}  // namespace quillix
