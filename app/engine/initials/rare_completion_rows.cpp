#include <algorithm>
#include <set>
#include <utility>

#include "app/engine/initials/rare_completion_rows.h"

#include "app/engine/cycle/composition_text.h"
#include "app/engine/rows/probe_session.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "kit/lexicon/pinyin/pinyin_input_match.h"
#include "kit/lexicon/text_characters.h"
#include "platform/failure.h"
#include "platform/text/text_error.h"
#include "platform/text/unicode.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

constexpr std::size_t shortestInput = 2;
constexpr std::size_t longestInput = 5;
constexpr std::int64_t spelledRowsChecked = 32;
constexpr std::int64_t firstLookRows = 4;
constexpr std::size_t mostSyllables = 8;
constexpr std::int64_t rowsPerSyllable = 8;
constexpr std::uint64_t commonCharacterFrequency = 3000;
constexpr std::size_t mostCompletions = 8;

// One ideograph beyond the basic plane: what full spellings of a few letters
// give when the letters are only the start of a common syllable.
bool isSupplementaryIdeograph(const std::string& text) {
  std::u32string scalars;
  try {
    scalars = text::scalars(text);
  } catch (const Failure<text::TextError>&) {
    return false;
  }
  return scalars.size() == 1 && scalars.front() > 0xFFFF && text::isIdeographic(scalars.front());
}

}  // namespace

std::vector<InputCandidate> RareCompletionRows::rows(const SourceReads& reads) {
  if (!reads.usable || composition_.nineKeyInput || composition_.englishInput || !bridge_.cursorAtEnd(composition_.session) ||
      !bridge_.selectedPrefix(composition_.session).empty())
    return {};
  if (rareCompletionRevision_ == composition_.revision) return rareCompletionRows_;
  rareCompletionRevision_ = composition_.revision;
  rareCompletionRows_.clear();

  const auto raw = bridge_.rawInput(composition_.session);
  if (raw.size() < shortestInput || raw.size() > longestInput) return {};
  if (!std::all_of(raw.begin(), raw.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return {};
  const auto code = NineKeySpelling::rawCode(raw);
  if (!commonWords_ || !code) return {};

  const auto isRare = [&](const InputCandidate& row) {
    if (!isSupplementaryIdeograph(row.text) || commonWords_->frequency(row.text) != 0 || reads.pinned(row))
      return false;
    return composition_.privacyMode || reads.choiceBoost(*code, row.comment, row.text, context_.ownContext()) == 0;
  };
  const auto spelledInFull = [&](const InputCandidate& row) {
    return PinyinInputMatch::isFullSpelling(raw, row.comment) && candidateIsDisplayable_(row.text);
  };
  // A common character the letters spell, which rules completions out, is
  // nearly always among the first rows: most keys read no further.
  const auto first = reads.bridgeRows(firstLookRows);
  if (std::any_of(first.begin(), first.end(), [&](const InputCandidate& row) { return spelledInFull(row) && !isRare(row); }))
    return {};
  const auto top = reads.bridgeRows(spelledRowsChecked);
  // Letters nothing spells in full are the start of a syllable the user is
  // still typing ("zh", "sh"): the bridge's own rows serve them. Completing
  // them too would put eight less common characters (扎, 傻, 插) ahead of
  // 中, 是 and 吃 on the first page.
  bool spelled = false;
  for (const auto& row : top) {
    if (!spelledInFull(row)) continue;
    if (!isRare(row)) return {};
    spelled = true;
  }
  if (!spelled) return {};
  std::set<std::string> shown;
  for (const auto& row : top) shown.insert(row.text);

  std::vector<std::string> syllables;
  for (const auto& syllable : completeSyllables_) {
    if (syllables.size() == mostSyllables) break;
    if (syllable.size() > raw.size() && syllable.starts_with(raw)) syllables.push_back(syllable);
  }
  if (syllables.empty()) return {};

  ProbeSession probe(bridge_, false);
  if (probe.id() == 0) return {};
  std::vector<InputCandidate> kept;
  for (const auto& syllable : syllables) {
    if (!bridge_.setPinyinProbeInput(probe.id(), syllable)) continue;
    for (auto& [text, reading] : probe.rows(rowsPerSyllable)) {
      if (charactersOf(text).size() != 1 || commonWords_->frequency(text) < commonCharacterFrequency) continue;
      if (composition_text::readingParts(reading) != std::vector<std::string>{syllable} || shown.count(text)) continue;
      if (std::any_of(kept.begin(), kept.end(), [&](const InputCandidate& row) { return row.text == text; })) continue;
      InputCandidate row(std::move(text), std::move(reading),
                         candidate_band::rareCompletion - static_cast<std::int64_t>(kept.size()));
      row.sourceInput = raw;
      row.generation = composition_.revision;
      row.initialsInput = raw;
      row.prefixCompletion = true;
      kept.push_back(std::move(row));
    }
  }
  // Outside privacy mode a pinned character leads; otherwise the order found.
  std::stable_sort(kept.begin(), kept.end(), [&](const InputCandidate& a, const InputCandidate& b) {
    if (!composition_.privacyMode) {
      const bool pa = reads.pinned(a);
      const bool pb = reads.pinned(b);
      if (pa != pb) return pa;
    }
    return a.index > b.index;
  });
  if (kept.size() > mostCompletions) kept.erase(kept.begin() + mostCompletions, kept.end());
  rareCompletionRows_ = std::move(kept);
  return rareCompletionRows_;
}

}  // namespace quillix
