#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/engine/engine_bridge.h"
#include "app/engine/initials/nine_key_preparation_worker.h"
#include "app/engine/prediction/prediction_state.h"
#include "kit/lexicon/context/surrounding_text.h"

namespace quillix {

// The context rows are ranked and predicted in: the engine's own recent
// text, the host's text around the caret, the own commit a replacement
// waits to correct, and the sentence prediction built on them. Kept in one
// place because each change of context makes the prediction stale.
class PredictionContext {
 public:
  explicit PredictionContext(EngineBridge& bridge) : bridge_(bridge) {}
  PredictionContext(const PredictionContext&) = delete;
  PredictionContext& operator=(const PredictionContext&) = delete;

  const std::string& ownContext() const { return ownContext_; }
  const std::optional<SurroundingText>& hostContext() const { return hostContext_; }
  const std::optional<PendingReplacement>& replacement() const { return replacement_; }
  const PredictionState& prediction() const { return prediction_; }
  PredictionState& predictionForTesting() { return prediction_; }
  const NineKeyPreparationWorker& ninePreparationWorker() const { return *ninePreparationWorker_; }

  // What a model reads around the caret with `selected` chosen after the
  // context: the host's text when there is one, else the own context.
  SurroundingText modelContext(const std::string& selected) const;

  // Keeps the host's context; whether it differs from the one kept.
  bool adoptHostContext(const std::optional<SurroundingText>& context);
  void forgetHostContext() { hostContext_.reset(); }
  // Literal input joins the own context and ends a waiting replacement.
  void noteLiteralInput(const std::string& text);
  // A commit joins the own context and the host's text before the caret.
  void noteCommit(const std::string& commit);
  // Empties both contexts; a waiting replacement is kept, without its
  // context, only when asked.
  void reset(bool preservingReplacement);

  // An own commit the user deleted: its context becomes the own context and
  // the replacement waits for the next choice.
  void awaitReplacement(PendingReplacement replacement);
  // The waiting replacement, which waits no more.
  std::optional<PendingReplacement> takeReplacement();
  void dropReplacement() { replacement_.reset(); }

  // Drops pending preparation, the plans and the head. The prediction probe
  // is cleared for reuse when it is retained on a live bridge, else released.
  void invalidatePrediction(bool retainProbe, bool bridgeLive);
  // Destroys the prediction probe; after a bridge restart (`bridgeLive`
  // false) its id is stale and only forgotten.
  void releasePredictionProbe(bool bridgeLive);

 private:
  EngineBridge& bridge_;
  std::string ownContext_;
  std::optional<SurroundingText> hostContext_;
  std::optional<PendingReplacement> replacement_;
  PredictionState prediction_;
  std::unique_ptr<NineKeyPreparationWorker> ninePreparationWorker_ = std::make_unique<NineKeyPreparationWorker>();
};

}  // namespace quillix
