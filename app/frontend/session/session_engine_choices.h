#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/engine/rows/input_candidate.h"

namespace quillix {

// The engine's work on a chosen or managed row that the input session asks
// for: committing a choice, reporting a rejected own commit, pinning, and
// learning built phrases and merging a semantic order into the engine's
// tiers.
class SessionEngineChoices {
 public:
  struct PinyinDraft {
    std::string prefix;
    std::string input;
    std::int64_t offset = 0;
  };

  virtual ~SessionEngineChoices() = default;

  // Performs the choice; the committed text, empty when the choice only
  // extends the selected prefix.
  virtual std::string chooseCandidateImpl(const InputCandidate& row) = 0;
  virtual void finishExplicitChoice(const InputCandidate& row, const std::string& previousPrefix,
                                    const std::string& commit) = 0;
  virtual void noteFullyDeletedOwnCommit(const std::string& code, const std::string& context,
                                         const std::string& rejectedText, const std::string& reading) = 0;

  virtual bool canManage(const InputCandidate& row) = 0;
  // Pins (true), unpins (false) or restores the default frequency (none);
  // false when the change failed.
  virtual bool manage(const InputCandidate& row, std::optional<bool> pinned) = 0;
  // Learns a phrase the user built from several choices, when the bridge
  // rates it eligible and missing from its phrase list; whether it did.
  virtual bool learnBuiltPhrase(const std::string& text, const std::string& reading) = 0;

  // The selected prefix and the unselected pinyin, when composing pinyin.
  virtual std::optional<PinyinDraft> activePinyinDraft() = 0;
  // Within each priority tier the ranked rows refill the places the tier's
  // rows held in base; no row changes tier.
  virtual std::vector<InputCandidate> mergingSemanticRanking(const std::vector<InputCandidate>& base,
                                                             const std::vector<InputCandidate>& ranked,
                                                             const std::string& input) = 0;
};

}  // namespace quillix
