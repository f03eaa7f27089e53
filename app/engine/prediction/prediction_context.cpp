#include "app/engine/prediction/prediction_context.h"

#include <utility>

#include "kit/lexicon/context/sentence_context_window.h"

namespace quillix {

SurroundingText PredictionContext::modelContext(const std::string& selected) const {
  const auto before = (hostContext_ ? hostContext_->before : ownContext_) + selected;
  return SurroundingText(before, hostContext_ ? hostContext_->after : std::string());
}

bool PredictionContext::adoptHostContext(const std::optional<SurroundingText>& context) {
  if (context == hostContext_) return false;
  hostContext_ = context;
  return true;
}

void PredictionContext::noteLiteralInput(const std::string& text) {
  ownContext_ = SentenceContextWindow::append(text, ownContext_);
  replacement_.reset();
}

void PredictionContext::noteCommit(const std::string& commit) {
  ownContext_ = SentenceContextWindow::append(commit, ownContext_);
  if (hostContext_) hostContext_ = SurroundingText(hostContext_->before + commit, hostContext_->after);
}

void PredictionContext::reset(bool preservingReplacement) {
  ownContext_.clear();
  hostContext_.reset();
  if (preservingReplacement && replacement_)
    replacement_->context.clear();
  else
    replacement_.reset();
}

void PredictionContext::awaitReplacement(PendingReplacement replacement) {
  ownContext_ = replacement.context;
  replacement_ = std::move(replacement);
}

std::optional<PendingReplacement> PredictionContext::takeReplacement() {
  return std::exchange(replacement_, std::nullopt);
}

void PredictionContext::invalidatePrediction(bool retainProbe, bool bridgeLive) {
  ninePreparationWorker_->invalidate();
  prediction_.assemblyPlans.clear();
  if (retainProbe && bridgeLive && prediction_.predictionProbe != 0)
    bridge_.clear(prediction_.predictionProbe);
  else
    releasePredictionProbe(bridgeLive);
  prediction_.predictionRevision = -1;
  prediction_.predictionComplete = false;
  prediction_.predictionHead.clear();
}

void PredictionContext::releasePredictionProbe(bool bridgeLive) {
  prediction_.pendingPredictionProbeInput.reset();
  if (prediction_.predictionProbe != 0 && bridgeLive) bridge_.destroySession(prediction_.predictionProbe);
  prediction_.predictionProbe = 0;
}

}  // namespace quillix
