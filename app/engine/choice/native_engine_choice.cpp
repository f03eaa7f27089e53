#include <algorithm>
#include <utility>

#include "app/engine/cycle/composition_text.h"
#include "app/engine/native_engine.h"
#include "kit/lexicon/context/sentence_context_window.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"

namespace quillix {
namespace {

constexpr std::uint64_t longestInput = 128;
constexpr std::int64_t replacementPage = 32;
constexpr std::int64_t replacementRows = 256;

// The raw input without its first `start` characters; empty when the start
// lies beyond it.
std::string tailFrom(const std::string& raw, std::uint64_t start) {
  return start <= raw.size() ? raw.substr(static_cast<std::size_t>(start)) : std::string();
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

}  // namespace

std::string NativeEngine::chooseCandidate(const InputCandidate& candidate) {
  const auto previousPrefix = selectedPrefixText();
  auto commit = chooseCandidateImpl(candidate);
  finishExplicitChoice(candidate, previousPrefix, commit);
  return commit;
}

std::string NativeEngine::chooseCandidateImpl(const InputCandidate& candidate) {
  if (!refreshResetBarrier()) return {};
  if (!candidateIsDisplayable_(candidate.text)) return {};
  markNativeLearningChanged();
  if (candidate.generation && *candidate.generation != composition_.revision) return {};

  if (candidate.preservedNinePath || candidate.preservedNinePrefix) return chooseRememberedPath(candidate);
  if (candidate.initialsInput) return chooseInitials(candidate);
  if (candidate.pinyinRepair) return chooseRepair(candidate);
  if (candidate.partialCode) return choosePartialRecovery(candidate);
  if (candidate.latinInput) return chooseMixedEnglish(candidate);
  if (candidate.supplementaryTrigger) return chooseSupplementary(candidate);
  if (candidate.personalID) return choosePersonal(candidate);
  return chooseBridgeRow(candidate);
}

bool NativeEngine::typeInto(BridgeSession target, const std::string& text) {
  for (const char byte : text) bridge_.processKey(target, static_cast<unsigned char>(byte), 0);
  // A key the bridge took for a selection or a commit shows as other input.
  return bridge_.rawInput(target) == text;
}

std::string NativeEngine::chooseInitials(const InputCandidate& candidate) {
  if (!sourceMatches(candidate)) return {};
  auto rows = initialsCandidates();
  const auto completions = ninePrefixCompletions();
  rows.insert(rows.end(), completions.begin(), completions.end());
  const auto current = std::find_if(rows.begin(), rows.end(), [&](const InputCandidate& row) {
    return row.text == candidate.text && row.comment == candidate.comment && row.initialsInput == candidate.initialsInput;
  });
  if (current == rows.end()) return {};

  const auto raw = bridge_.rawInput(composition_.session);
  auto start = bridge_.unselectedInputStart(composition_.session);
  if (start < 0) {
    if (composition_.nineKeyInput || !bridge_.selectedPrefix(composition_.session).empty()) return {};
    start = 0;
  }
  if (static_cast<std::uint64_t>(start) > raw.size()) return {};
  const auto tail = tailFrom(raw, static_cast<std::uint64_t>(start));
  const auto& initials = *candidate.initialsInput;
  if (!tail.starts_with(initials)) return {};

  const auto staged = stageAssembly({"", candidate.text, readingParts(candidate.comment)}, composition_.nineKeyInput);
  if (!staged) return {};
  if (!typeInto(*staged, tail.substr(initials.size())) || bridge_.rawInput(composition_.session) != raw) {
    bridge_.destroySession(*staged);
    return {};
  }
  auto commit = trimmedSelectedPrefix() + candidate.text;
  adoptSession(*staged);
  observeCommit(commit);
  reload();
  return commit;
}

bool NativeEngine::sourceMatches(const InputCandidate& candidate) const {
  return candidate.sourceInput && *candidate.sourceInput == bridge_.rawInput(composition_.session);
}

void NativeEngine::adoptSession(BridgeSession temporary) {
  bridge_.destroySession(std::exchange(composition_.session, temporary));
}

std::string NativeEngine::chooseRememberedPath(const InputCandidate& candidate) {
  if (!composition_.nineKeyInput || composition_.englishInput || !sourceMatches(candidate)) return {};
  const auto raw = bridge_.rawInput(composition_.session);
  const auto prefix = bridge_.selectedPrefix(composition_.session);
  const auto start = bridge_.unselectedInputStart(composition_.session);
  if (candidate.preservedNinePrefix) {
    // Selecting the front of the path commits nothing, whatever the bridge did.
    if (bridge_.selectNinePreferredPrefix(composition_.session, raw, prefix, candidate.text, candidate.comment)) reload();
    return {};
  }
  auto commit = bridge_.commitNinePreferredCandidate(composition_.session, raw, prefix, candidate.text, candidate.comment);
  if (commit.empty()) return {};
  if (start >= 0 && static_cast<std::uint64_t>(start) <= raw.size()) {
    if (const auto code = NineKeySpelling::rawCode(tailFrom(raw, static_cast<std::uint64_t>(start)))) {
      const auto context = SentenceContextWindow::append(prefix, context_.ownContext());
      const bool corrected = NineKeySpelling::encode(candidate.comment) != code;
      rememberChoice(*code, candidate, context, corrected);
    }
  }
  observeCommit(commit);
  reload();
  return commit;
}

std::string NativeEngine::chooseBridgeRow(const InputCandidate& candidate) {
  const auto raw = bridge_.rawInput(composition_.session);
  const auto prefix = trimmedSelectedPrefix();
  // Read as unsigned, the bridge's "no start" is far beyond any input.
  const auto start = static_cast<std::uint64_t>(bridge_.unselectedInputStart(composition_.session));
  std::optional<std::string> code;
  if (prefix.empty())
    code = NineKeySpelling::rawCode(raw);
  else if (start <= longestInput)
    code = NineKeySpelling::rawCode(tailFrom(raw, start));
  const auto context = SentenceContextWindow::append(prefix, context_.ownContext());

  if (candidate.assemblyID) return chooseAssembly(candidate, code, context);
  if (candidate.replacementInput) return choosePredictionReplacement(candidate, code, context);
  auto commit = chooseAbsolute(candidate.index, false);
  if (commit == prefix + candidate.text && code) rememberChoice(*code, candidate, context, false);
  return commit;
}

std::string NativeEngine::choosePredictionReplacement(const InputCandidate& candidate,
                                                      const std::optional<std::string>& code,
                                                      const std::string& context) {
  if (!context_.prediction().predictionComplete || context_.prediction().predictionRevision != composition_.revision || !sourceMatches(candidate) ||
      !predictionEligible())
    return {};
  const auto raw = bridge_.rawInput(composition_.session);
  const auto prefix = trimmedSelectedPrefix();
  const auto& input = *candidate.replacementInput;
  const auto active = static_cast<std::size_t>(std::max<std::int64_t>(context_.prediction().predictionActiveOffset, 0));
  const auto replacementCode = NineKeySpelling::rawCode(prefix.empty() ? input : tailFrom(input, active));
  if (!bridge_.replacePendingInput(composition_.session, raw, input)) return {};
  reload();

  std::optional<InputCandidate> found;
  for (std::int64_t offset = 0; offset < replacementRows && !found; offset += replacementPage) {
    const auto rows = nativeBatch(offset, replacementPage);
    for (const auto& row : rows) {
      if (row.text == candidate.text && NineKeySpelling::encode(row.comment) == replacementCode) {
        found = row;
        break;
      }
    }
    if (static_cast<std::int64_t>(rows.size()) < replacementPage) break;
  }
  if (!found) {
    bridge_.replacePendingInput(composition_.session, input, raw);
    reload();
    return {};
  }
  auto commit = chooseAbsolute(found->index, false);
  if (commit == prefix + candidate.text && code) rememberChoice(*code, *found, context, true);
  return commit;
}

std::string NativeEngine::chooseAssembly(const InputCandidate& candidate, const std::optional<std::string>& code,
                                         const std::string& context) {
  if (!context_.prediction().predictionComplete || context_.prediction().predictionRevision != composition_.revision || !sourceMatches(candidate) ||
      !predictionEligible())
    return {};
  const auto planned = context_.prediction().assemblyPlans.find(*candidate.assemblyID);
  if (planned == context_.prediction().assemblyPlans.end() || planned->second.text != candidate.text) return {};
  // The reload below drops the plans.
  const AssemblyPlan plan = planned->second;
  if (candidate.replacementInput != plan.input || joined(plan.readings, " ") != candidate.comment) return {};
  const auto& head = context_.prediction().predictionHead;
  if (std::none_of(head.begin(), head.end(), [&](const InputCandidate& row) {
        return row.index == candidate.index && row.assemblyID == candidate.assemblyID && row.text == candidate.text;
      }))
    return {};
  if (!code || !NineKeySpelling::isRelated(*code, NineKeySpelling::encode(candidate.comment).value_or(""))) return {};

  const auto raw = bridge_.rawInput(composition_.session);
  const auto prefix = trimmedSelectedPrefix();
  const auto staged = stageAssembly(plan, true);
  if (!staged) return {};
  if (bridge_.rawInput(composition_.session) != raw) {
    bridge_.destroySession(*staged);
    return {};
  }
  adoptSession(*staged);
  auto commit = prefix + plan.text;
  observeCommit(commit);
  rememberChoice(*code, candidate, context, true);
  reload();
  return commit;
}

std::string NativeEngine::chooseAbsolute(std::int64_t index, bool trackExplicit) {
  if (!isUsable() || index < 0) return {};
  std::optional<InputCandidate> explicitRow;
  if (trackExplicit) {
    const auto rows = nativeBatch(index, 1);
    if (!rows.empty()) explicitRow = rows.front();
  }
  const auto previousPrefix = bridge_.selectedPrefix(composition_.session);
  if (!bridge_.selectCandidateAbsolute(composition_.session, index)) return {};
  markNativeLearningChanged();
  auto commit = bridge_.takeCommit(composition_.session);
  if (explicitRow) finishExplicitChoice(*explicitRow, previousPrefix, commit);
  observeBridgeCommit(commit);
  reload();
  return commit;
}

bool NativeEngine::predictionEligible() {
  if (!isUsable() || context_.prediction().predictionSuspended || !composition_.nineKeyInput || composition_.englishInput) return false;
  const auto raw = bridge_.rawInput(composition_.session);
  if (raw.size() > longestInput) return false;
  const auto start = static_cast<std::uint64_t>(bridge_.predictionInputStart(composition_.session));
  if (start > longestInput) return false;
  const auto digits = tailFrom(raw, start);
  constexpr std::size_t longestDigits = 96;
  return NineKeySpelling::isCode(digits) && digits.size() <= longestDigits;
}

}  // namespace quillix
