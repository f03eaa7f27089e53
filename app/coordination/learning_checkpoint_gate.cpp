#include "app/coordination/learning_checkpoint_gate.h"

namespace quillix {

// Unsigned arithmetic wraps, which is what both counters want.
void LearningCheckpointGate::mark() {
  ++mutation;
  invalidate();
}

void LearningCheckpointGate::invalidate() {
  ++validationGeneration;
  clean.reset();
}

}  // namespace quillix
