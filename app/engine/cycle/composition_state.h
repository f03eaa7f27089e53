#pragma once

#include <cstdint>
#include <string>

#include "app/engine/engine_bridge.h"

namespace quillix {

// The composition every part of an engine reads: its bridge session, the
// revision of its input and its modes. Only the engine's key cycle and
// lifecycle change it; the parts that build and choose rows read it.
struct CompositionState {
  BridgeSession session = 0;
  // Grows with every change of the input, so rows built for one revision
  // are known stale at the next.
  std::int64_t revision = 0;
  bool privacyMode = false;
  bool englishInput = false;
  bool nineKeyInput = false;
  std::string personalEpoch = "initial";
};

}  // namespace quillix
