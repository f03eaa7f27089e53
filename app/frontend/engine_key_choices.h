#pragma once

#include <memory>

#include "app/engine/native_engine.h"
#include "app/frontend/session_engine_choices.h"

namespace quillix {

// Chooses a row through the engine's own keys while the engine cannot
// choose a row itself: a row of the bridge's current page is picked with
// Space (the first) or its digit key. Rows elsewhere and pinning are
// refused; a semantic order is merged by the engine's tiers.
class EngineKeyChoices final : public SessionEngineChoices {
 public:
  explicit EngineKeyChoices(std::weak_ptr<NativeEngine> engine) : engine_(std::move(engine)) {}

  std::string chooseCandidateImpl(const InputCandidate& row) override;
  void finishExplicitChoice(const InputCandidate&, const std::string&, const std::string&) override {}
  void noteFullyDeletedOwnCommit(const std::string&, const std::string&, const std::string&,
                                 const std::string&) override {}
  bool canManage(const InputCandidate&) override { return false; }
  bool manage(const InputCandidate&, std::optional<bool>) override { return false; }
  std::optional<PinyinDraft> activePinyinDraft() override { return std::nullopt; }
  std::vector<InputCandidate> mergingSemanticRanking(const std::vector<InputCandidate>& base,
                                                     const std::vector<InputCandidate>& ranked,
                                                     const std::string& input) override {
    return NativeEngine::mergingSemanticRanking(base, ranked, input);
  }

 private:
  std::weak_ptr<NativeEngine> engine_;
};

}  // namespace quillix
