#include "app/engine/native_engine.h"

namespace quillix {

void NativeEngine::setHostContext(const std::optional<SurroundingText>& context) {
  if (!preedit().empty()) return;
  if (!context_.adoptHostContext(context)) return;
  ++composition_.revision;
  invalidatePrediction();
}

void NativeEngine::noteLiteralInput(const std::string& text) {
  context_.noteLiteralInput(text);
  ++composition_.revision;
  invalidatePrediction();
}

void NativeEngine::resetPredictionContext(bool preservingReplacement) {
  context_.reset(preservingReplacement);
  ++composition_.revision;
  invalidatePrediction();
}

SurroundingText NativeEngine::modelContext() const {
  return context_.modelContext(isUsable() ? bridge_.selectedPrefix(composition_.session) : std::string());
}

void NativeEngine::invalidatePrediction() {
  context_.invalidatePrediction(options_.retainPredictionProbe,
                                composition_.personalEpoch == startRecord().initializedEpoch);
  pageReads_.forget();
  if (semanticRanker_) semanticRanker_->cancel();
}

void NativeEngine::releasePredictionProbe() {
  context_.releasePredictionProbe(composition_.personalEpoch == startRecord().initializedEpoch);
}

}  // namespace quillix
