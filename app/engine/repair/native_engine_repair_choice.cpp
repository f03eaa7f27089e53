#include <algorithm>
#include <optional>

#include "app/engine/cycle/composition_text.h"
#include "app/engine/native_engine.h"
#include "app/engine/rows/probe_session.h"
#include "kit/lexicon/context/sentence_context_window.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"

namespace quillix {
namespace {

constexpr std::int64_t scanPage = 16;
constexpr std::int64_t scanRows = 64;

// The index of the first row of the session with the text and a reading
// spelled `spelling`, among its first 64.
std::optional<std::int64_t> findRow(EngineBridge& bridge, BridgeSession session, const std::string& text,
                                    const std::string& spelling) {
  for (std::int64_t offset = 0; offset < scanRows; offset += scanPage) {
    const auto loaded = bridge.loadCandidateBatch(session, offset, scanPage);
    for (std::int64_t i = 0; i < loaded; ++i) {
      if (bridge.batchCandidateText(session, i) == text &&
          composition_text::canonicalSpelling(bridge.batchCandidateComment(session, i)) == spelling)
        return bridge.batchCandidateIndex(session, i);
    }
    if (loaded < scanPage) break;
  }
  return std::nullopt;
}

}  // namespace

std::string NativeEngine::chooseRepair(const InputCandidate& candidate) {
  if (composition_.nineKeyInput || composition_.englishInput || !sourceMatches(candidate)) return {};
  const auto rows = pinyinRepairCandidates();
  const auto current = std::find_if(rows.begin(), rows.end(), [&](const InputCandidate& row) {
    return row.text == candidate.text && row.comment == candidate.comment &&
           row.pinyinRepair == candidate.pinyinRepair && row.pinyinRemainder == candidate.pinyinRemainder;
  });
  if (current == rows.end()) return {};
  const auto& spelling = *current->pinyinRepair;

  const auto raw = bridge_.rawInput(composition_.session);
  const auto prefix = trimmedSelectedPrefix();
  ProbeSession temporary(bridge_, {{&EngineBridge::setPrivate, composition_.privacyMode},
                                   {&EngineBridge::setNineKey, false},
                                   {&EngineBridge::setAsciiMode, false}});
  if (temporary.id() == 0 || !bridge_.stagePinyinInput(temporary.id(), spelling)) return {};
  const auto index = findRow(bridge_, temporary.id(), candidate.text, spelling);
  if (!index || !bridge_.selectCandidateAbsolute(temporary.id(), *index)) return {};
  if (bridge_.takeCommit(temporary.id()) != candidate.text || !bridge_.rawInput(temporary.id()).empty() ||
      bridge_.rawInput(composition_.session) != raw)
    return {};
  // A prefix row keeps the letters it did not read as the new composition.
  if (current->pinyinRemainder && !typeInto(temporary.id(), *current->pinyinRemainder)) return {};

  const auto start = bridge_.unselectedInputStart(composition_.session);
  std::string codeSource;
  if (current->pinyinRemainder)
    codeSource = spelling;
  else if (prefix.empty())
    codeSource = raw;
  else if (start >= 0 && static_cast<std::uint64_t>(start) <= raw.size())
    codeSource = raw.substr(static_cast<std::size_t>(start));
  const auto code = NineKeySpelling::encode(codeSource).value_or("");
  rememberChoice(code, *current, SentenceContextWindow::append(prefix, context_.ownContext()), !current->pinyinRemainder);

  auto commit = prefix + candidate.text;
  adoptSession(temporary.release());
  observeCommit(commit);
  reload();
  return commit;
}

std::string NativeEngine::choosePartialRecovery(const InputCandidate& candidate) {
  if (!sourceMatches(candidate) || !composition_.nineKeyInput || composition_.englishInput) return {};
  const auto rows = partialRecoveryCandidates();
  const auto current = std::find_if(rows.begin(), rows.end(), [&](const InputCandidate& row) {
    return row.text == candidate.text && row.partialCode == candidate.partialCode && row.comment == candidate.comment;
  });
  if (current == rows.end()) return {};
  const auto& digits = *current->partialCode;

  const auto raw = bridge_.rawInput(composition_.session);
  const auto start = bridge_.unselectedInputStart(composition_.session);
  if (start < 0 || static_cast<std::uint64_t>(start) > raw.size()) return {};
  const auto tail = raw.substr(static_cast<std::size_t>(start));
  if (!tail.starts_with(digits) || tail.size() <= digits.size()) return {};

  ProbeSession temporary(bridge_, {{&EngineBridge::setNineKey, true},
                                   {&EngineBridge::setPrivate, composition_.privacyMode},
                                   {&EngineBridge::setAsciiMode, false}});
  if (temporary.id() == 0 || !typeInto(temporary.id(), tail.substr(digits.size())) ||
      bridge_.rawInput(composition_.session) != raw)
    return {};

  const auto prefix = trimmedSelectedPrefix();
  auto commit = prefix + candidate.text;
  const auto context = SentenceContextWindow::append(prefix, context_.ownContext());
  adoptSession(temporary.release());
  rememberChoice(digits, *current, context, false);
  observeCommit(commit);
  reload();
  return commit;
}

}  // namespace quillix
