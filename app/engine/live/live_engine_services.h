#pragma once

#include "app/engine/native_engine.h"

namespace quillix {

// The process's own pieces: the real bridge, the personal data reset, the
// main dispatch queue and the candidate font's glyph coverage, with the
// learning coordination the caller opens.
EngineServices liveEngineServices(LearningCoordinationFactory makeCoordination);

}  // namespace quillix
