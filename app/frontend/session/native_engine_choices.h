#pragma once

#include <memory>

#include "app/engine/native_engine.h"
#include "app/frontend/session/session_engine_choices.h"

namespace quillix {

// The session's choices made by the engine itself: choosing a row, its
// relearn bookkeeping, the own commit the user deleted, word management and
// built phrases; a semantic order is merged by the engine's tiers.
class NativeEngineChoices final : public SessionEngineChoices {
 public:
  explicit NativeEngineChoices(std::weak_ptr<NativeEngine> engine) : engine_(std::move(engine)) {}

  std::string chooseCandidateImpl(const InputCandidate& row) override {
    const auto engine = engine_.lock();
    return engine ? engine->chooseCandidateImpl(row) : std::string();
  }
  void finishExplicitChoice(const InputCandidate& row, const std::string& previousPrefix,
                            const std::string& commit) override {
    if (const auto engine = engine_.lock()) engine->finishExplicitChoice(row, previousPrefix, commit);
  }
  void noteFullyDeletedOwnCommit(const std::string& code, const std::string& context, const std::string& rejectedText,
                                 const std::string& reading) override {
    if (const auto engine = engine_.lock()) engine->noteFullyDeletedOwnCommit(code, context, rejectedText, reading);
  }
  bool canManage(const InputCandidate& row) override {
    const auto engine = engine_.lock();
    return engine && engine->canManage(row);
  }
  bool manage(const InputCandidate& row, std::optional<bool> pinned) override {
    const auto engine = engine_.lock();
    if (!engine) return false;
    try {
      engine->manage(row, pinned);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  bool learnBuiltPhrase(const std::string& text, const std::string& reading) override {
    const auto engine = engine_.lock();
    return engine && NativeEngine::autoPhraseStatus(engine->bridge(), text) == 2 &&
           engine->learnAutoPhrase(text, reading);
  }
  std::optional<PinyinDraft> activePinyinDraft() override {
    const auto engine = engine_.lock();
    if (!engine) return std::nullopt;
    auto draft = engine->activePinyinDraft();
    if (!draft) return std::nullopt;
    return PinyinDraft{std::move(draft->prefix), std::move(draft->input), draft->offset};
  }
  std::vector<InputCandidate> mergingSemanticRanking(const std::vector<InputCandidate>& base,
                                                     const std::vector<InputCandidate>& ranked,
                                                     const std::string& input) override {
    return NativeEngine::mergingSemanticRanking(base, ranked, input);
  }

 private:
  std::weak_ptr<NativeEngine> engine_;
};

}  // namespace quillix
