#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/engine/native_engine.h"
#include "app/frontend/session/session_engine_choices.h"

namespace quillix::testing {

// The engine's choice and management work as a test sets it: a choice
// commits the row's text and clears the composition unless the test leaves
// part of it; every call is recorded.
class ScriptedSessionChoices final : public SessionEngineChoices {
 public:
  struct Rejection {
    std::string code;
    std::string context;
    std::string text;
    std::string reading;
    friend bool operator==(const Rejection&, const Rejection&) = default;
  };
  struct Change {
    std::string text;
    std::optional<bool> pinned;
    friend bool operator==(const Change&, const Change&) = default;
  };

  explicit ScriptedSessionChoices(NativeEngine& engine) : engine_(engine) {}

  // What a choice does instead of committing the whole row.
  std::function<std::string(const InputCandidate&)> onChoose;
  bool manageSucceeds = true;

  std::vector<std::string> chosen;
  std::vector<std::string> finished;
  std::vector<Rejection> rejections;
  std::vector<Change> changes;
  // Every built phrase handed on, as "reading|text".
  std::vector<std::string> builtPhrases;

  std::string chooseCandidateImpl(const InputCandidate& row) override {
    chosen.push_back(row.text);
    if (onChoose) return onChoose(row);
    engine_.clear();
    return row.text;
  }
  void finishExplicitChoice(const InputCandidate& row, const std::string& previousPrefix,
                            const std::string& commit) override {
    finished.push_back(row.text + "|" + previousPrefix + "|" + commit);
  }
  void noteFullyDeletedOwnCommit(const std::string& code, const std::string& context,
                                 const std::string& rejectedText, const std::string& reading) override {
    rejections.push_back({code, context, rejectedText, reading});
  }
  // The engine's rule for rows that may be pinned or forgotten.
  bool canManage(const InputCandidate& row) override {
    return !row.personalID && !row.latinInput && !row.supplementaryTrigger && !engine_.privacyMode() &&
           NativeEngine::candidateReading(row).has_value();
  }
  bool manage(const InputCandidate& row, std::optional<bool> pinned) override {
    changes.push_back({row.text, pinned});
    return manageSucceeds;
  }
  bool learnBuiltPhrase(const std::string& text, const std::string& reading) override {
    builtPhrases.push_back(reading + "|" + text);
    return true;
  }
  std::optional<PinyinDraft> activePinyinDraft() override { return std::nullopt; }
  // One tier: the ranked rows refill the places they held.
  std::vector<InputCandidate> mergingSemanticRanking(const std::vector<InputCandidate>& base,
                                                     const std::vector<InputCandidate>& ranked,
                                                     const std::string& input) override {
    return NativeEngine::mergingSemanticRanking(base, ranked, input);
  }

 private:
  NativeEngine& engine_;
};

}  // namespace quillix::testing
