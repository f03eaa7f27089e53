// Choosing a row, and the correction of an own commit that the user deleted
// at once and types again.
#include <algorithm>

#include "app/frontend/session/key_symbols.h"
#include "app/frontend/session/mac_input_session.h"
#include "app/services/keyboard_preferences.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "platform/text/unicode.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

namespace keys = key_symbols;

constexpr double correctableSeconds = 20;
constexpr double firstDeletionSeconds = 10;
constexpr std::size_t ownCommitUnitLimit = 128;

bool sameAnchorPlace(const MacInputAnchor& a, const MacInputAnchor& b) {
  return a.document == b.document && a.position == b.position && a.prefix == b.prefix && a.suffix == b.suffix;
}

bool lettersOnly(const std::optional<std::string>& text) {
  return text && !text->empty() &&
         std::all_of(text->begin(), text->end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '\''; });
}

// The keys that go on retyping a deleted own commit.
bool keepsRetyping(std::int32_t keySymbol, bool letters) {
  switch (keySymbol) {
    case keys::space:
    case keys::backSpace:
    case keys::left:
    case keys::right:
    case keys::up:
    case keys::down:
    case keys::pageUp:
    case keys::pageDown:
    case keys::returnKey:
      return true;
    default:
      return letters || (keySymbol >= '1' && keySymbol <= '9');
  }
}

std::string withoutLastCharacter(const std::string& text) {
  auto characters = text::graphemes(text);
  if (!characters.empty()) characters.pop_back();
  std::string result;
  for (const auto& character : characters) result += character;
  return result;
}

}  // namespace

void MacInputSession::chooseCandidate(const InputCandidate& row, MacInputClient& client) {
  epochCheck();
  if (!choices_ || !row.generation || *row.generation != engine_->revision()) return;
  // A row of a page still being finished is chosen as the finished page
  // holds it, or not at all.
  InputCandidate chosen = row;
  if (!rowsFinal_) {
    settleRows();
    const auto held = std::find_if(rows_.begin(), rows_.end(), [&](const InputCandidate& candidate) {
      return candidate.text == row.text && candidate.comment == row.comment;
    });
    if (held == rows_.end()) return;
    chosen = *held;
  }
  const auto revisionBefore = engine_->revision();
  if (ownCommit_) {
    if (ownCommit_->retyping) {
      validateCorrection(client);
    } else {
      forgetCorrection();
    }
  }
  if (engine_->revision() != revisionBefore) {
    const auto limit = std::max<std::int64_t>(36, static_cast<std::int64_t>(rows_.size()));
    const auto fresh = engine_->candidateBatch(0, limit, false, scanBound);
    const auto found = std::find_if(fresh.begin(), fresh.end(), [&](const InputCandidate& candidate) {
      return candidate.text == row.text && candidate.comment == row.comment;
    });
    if (found == fresh.end()) return;
    chosen = *found;
  }
  const auto code = NineKeySpelling::rawCode(engine_->rawInput());
  const auto context = engine_->ownContext();
  const auto before = client.correctionAnchor("");
  const auto prefix = engine_->selectedPrefixText();
  const auto commit = choices_->chooseCandidateImpl(chosen);
  choices_->finishExplicitChoice(chosen, prefix, commit);
  phraseTracker_.selected(prefix, chosen.text, chosen.comment);
  deliver(commit, client);
  candidateOffset_ = 0;
  refreshRows();
  ownCommit_.reset();
  if (commit.empty()) return;
  learnBuiltPhrase(commit);
  recordOwnCommit(chosen, commit, code, context, before, client);
}

void MacInputSession::learnBuiltPhrase(const std::string& commit) {
  const auto reading = phraseTracker_.committed(commit);
  if (!reading || engine_->privacyMode() || !KeyboardPreferences::rememberWords()) return;
  if (autoPhraseCommitted) return autoPhraseCommitted(commit, *reading);
  choices_->learnBuiltPhrase(commit, *reading);
}

// Only a whole commit that landed exactly where its composition stood, of
// a row whose reading the typed keys spell, can be corrected.
void MacInputSession::recordOwnCommit(const InputCandidate& row, const std::string& commit,
                                      const std::optional<std::string>& code, const std::string& context,
                                      const std::optional<MacInputAnchor>& before, MacInputClient& client) {
  if (!engine_->preedit().empty() || commit != row.text || !choices_->canManage(row) || !code) return;
  if (!before || !before->marked) return;
  const auto after = client.correctionAnchor(commit);
  if (!after || after->marked || !sameAnchorPlace(*before, *after)) return;
  if (text::utf16Length(commit) > ownCommitUnitLimit) return;
  if (!NineKeySpelling::isRelated(*code, NineKeySpelling::encode(row.comment).value_or(""))) return;
  ownCommit_ = OwnCommit{commit, commit, *code, context, row.comment, observedPersonalEpoch_, *after, now_(), false};
}

bool MacInputSession::validateCorrection(MacInputClient& client) {
  if (!ownCommit_) return false;
  const auto& own = *ownCommit_;
  if (own.epoch != personalEpoch_()) {
    forgetCorrection();
    return false;
  }
  const auto elapsed = now_() - own.time;
  if (elapsed >= 0 && elapsed <= correctableSeconds) {
    const auto anchor = client.correctionAnchor(own.retyping ? "" : own.remaining);
    if (anchor && sameAnchorPlace(*anchor, own.anchor) && anchor->marked == own.retyping) return true;
  }
  forgetCorrection();
  return false;
}

std::optional<bool> MacInputSession::ownCommitKey(std::int32_t keySymbol, const std::optional<std::string>& text,
                                                  std::int64_t flags, const std::string& oldComposition,
                                                  MacInputClient& client) {
  if (!validateCorrection(client)) return std::nullopt;
  auto& own = *ownCommit_;
  if (keySymbol == keys::backSpace && oldComposition.empty() && !own.remaining.empty() && !own.retyping) {
    const bool late = now_() - own.time > firstDeletionSeconds && own.remaining == own.text;
    if (!late) {
      // The application deletes the character itself.
      own.remaining = withoutLastCharacter(own.remaining);
      engine_->resetPredictionContext(false);
      return false;
    }
  }
  const bool letters = lettersOnly(text);
  if (own.remaining.empty() && !own.retyping) {
    if (letters && oldComposition.empty() && choices_) {
      choices_->noteFullyDeletedOwnCommit(own.code, own.context, own.text, own.reading);
      own.retyping = true;
    } else {
      forgetCorrection();
    }
    return std::nullopt;
  }
  if (own.retyping && !oldComposition.empty()) {
    const bool shift = (flags & keys::shiftFlag) != 0;
    if (shift || !keepsRetyping(keySymbol, letters)) forgetCorrection();
    return std::nullopt;
  }
  forgetCorrection();
  return std::nullopt;
}

void MacInputSession::forgetCorrection() {
  ownCommit_.reset();
  disarmEmptyPair();
  engine_->resetPredictionContext(false);
}

}  // namespace quillix
