#include "app/engine/native_engine.h"
#include "kit/lexicon/context/sentence_context_window.h"

namespace quillix {

void NativeEngine::setHostContext(const std::optional<SurroundingText>& context) {
  if (!preedit().empty()) return;
  if (context == hostContext_) return;
  hostContext_ = context;
  ++composition_.revision;
  invalidatePrediction();
}

void NativeEngine::noteLiteralInput(const std::string& text) {
  ownContext_ = SentenceContextWindow::append(text, ownContext_);
  replacement_.reset();
  ++composition_.revision;
  invalidatePrediction();
}

void NativeEngine::resetPredictionContext(bool preservingReplacement) {
  ownContext_.clear();
  hostContext_.reset();
  if (preservingReplacement && replacement_)
    replacement_->context.clear();
  else
    replacement_.reset();
  ++composition_.revision;
  invalidatePrediction();
}

SurroundingText NativeEngine::modelContext() const {
  const auto selected = isUsable() ? bridge_.selectedPrefix(composition_.session) : std::string();
  const auto before = (hostContext_ ? hostContext_->before : ownContext_) + selected;
  return SurroundingText(before, hostContext_ ? hostContext_->after : std::string());
}

void NativeEngine::invalidatePrediction() {
  ninePreparationWorker_->invalidate();
  pageReads_.forget();
  if (semanticRanker_) semanticRanker_->cancel();
  prediction_.assemblyPlans.clear();
  const bool live = composition_.personalEpoch == startRecord().initializedEpoch;
  if (options_.retainPredictionProbe && live && prediction_.predictionProbe != 0)
    bridge_.clear(prediction_.predictionProbe);
  else
    releasePredictionProbe();
  prediction_.predictionRevision = -1;
  prediction_.predictionComplete = false;
  prediction_.predictionHead.clear();
}

void NativeEngine::releasePredictionProbe() {
  prediction_.pendingPredictionProbeInput.reset();
  // After a bridge restart the id is stale: dropped without a call.
  if (prediction_.predictionProbe != 0 && composition_.personalEpoch == startRecord().initializedEpoch)
    bridge_.destroySession(prediction_.predictionProbe);
  prediction_.predictionProbe = 0;
}

}  // namespace quillix
