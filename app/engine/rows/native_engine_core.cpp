#include <algorithm>
#include <climits>
#include <set>

#include "app/engine/native_engine.h"
#include "app/engine/rows/candidate_slices.h"
#include "kit/lexicon/pinyin/pinyin_input_match.h"
#include "kit/lexicon/text_characters.h"

namespace quillix {
namespace {

constexpr std::int64_t topRows = 32;
constexpr std::size_t longInput = 7;
constexpr std::size_t mostLeadingRows = 8;

using candidate_slices::append;
using candidate_slices::count;
using candidate_slices::firstOfEachText;
using candidate_slices::slice;

std::vector<InputCandidate> joined(std::vector<InputCandidate> rows, const std::vector<InputCandidate>& more) {
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

std::vector<InputCandidate> firstOf(const std::vector<InputCandidate>& rows, std::size_t most) {
  return {rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), most))};
}

}  // namespace

std::vector<InputCandidate> NativeEngine::coreCandidateBatch(std::int64_t offset, std::int64_t limit) {
  if (!composition_.nineKeyInput && (!pinyinRepairCandidates().empty() || !rareFullSpellingCompletions().empty()))
    return rawCoreCandidateBatch(offset, limit);
  // The preference is asked first: it reads no rows.
  if (!hasHomophonePreference() || nativeBatch(0, 1).empty()) return rawCoreCandidateBatch(offset, limit);
  const auto head = preferenceNativeHead(homophoneHeadRows);
  auto rows = slice(head, offset, limit);
  if (count(rows) == limit || count(head) < homophoneHeadRows) return rows;
  append(rows, rawCoreCandidateBatch(std::max(offset, homophoneHeadRows), limit - count(rows)));
  return rows;
}

std::vector<InputCandidate> NativeEngine::rawCoreCandidateBatch(std::int64_t offset, std::int64_t limit) {
  if (!composition_.nineKeyInput && !composition_.englishInput) {
    const auto repair = pinyinRepairCandidates();
    const auto initials = initialsCandidates();
    if (!repair.empty() || !initials.empty()) return pinyinCoreBatch(repair, initials, offset, limit);
  }
  // Rows found are the answer whenever the bridge has any. Only an empty
  // read with other rows to offer asks whether it has none at all: going
  // back to its first row makes the bridge walk its list again.
  auto rows = nativeBatch(offset, limit);
  if (!rows.empty()) return rows;
  const auto pool = joined(partialRecoveryCandidates(), initialsCandidates());
  if (pool.empty() || !nativeBatch(0, 1).empty()) return rows;
  return rowlessCoreBatch(pool, offset, limit);
}

std::vector<InputCandidate> NativeEngine::pinyinCoreBatch(const std::vector<InputCandidate>& repair,
                                                          const std::vector<InputCandidate>& initials,
                                                          std::int64_t offset, std::int64_t limit) {
  const auto draft = activePinyinDraft();
  const auto input = draft ? draft->input : bridge_.rawInput(composition_.session);
  const auto top = nativeBatch(0, topRows);
  // Long input with a vowel is mostly spelled out: one abbreviated syllable
  // is all a covering row may have.
  const bool spelledOut = input.size() >= longInput && input.find_first_of("aeiouv") != std::string::npos;
  const int allowance = spelledOut ? 1 : INT_MAX;
  const auto inputLength = charactersOf(input).size();

  std::vector<InputCandidate> merged;
  for (const auto& row : top)
    if (fullySpelled(row.comment) && PinyinInputMatch::isFullSpelling(input, row.comment)) merged.push_back(row);
  for (const auto& row : initials)
    if (row.initialsInput && charactersOf(*row.initialsInput).size() == inputLength) merged.push_back(row);
  for (const auto& row : top)
    if (PinyinInputMatch::covers(input, row.comment, allowance)) merged.push_back(row);
  merged = firstOfEachText(joined(joined(std::move(merged), repair), initials));

  auto result = slice(merged, offset, limit);
  std::set<std::string> texts;
  for (const auto& row : merged) texts.insert(row.text);
  candidate_slices::fill(
      result, limit, std::max<std::int64_t>(0, offset - count(merged)), 0, topRows,
      [&](std::int64_t next, std::int64_t chunk) { return nativeBatch(next, chunk); },
      [&](const InputCandidate& row) { return texts.count(row.text) > 0; });
  return result;
}

std::vector<InputCandidate> NativeEngine::rowlessCoreBatch(const std::vector<InputCandidate>& pool,
                                                           std::int64_t offset, std::int64_t limit) {
  const auto raw = bridge_.rawInput(composition_.session);
  const auto start = bridge_.unselectedInputStart(composition_.session);
  const auto unselected = start < 0 || static_cast<std::uint64_t>(start) > raw.size()
                              ? 0
                              : charactersOf(raw.substr(static_cast<std::size_t>(start))).size();

  std::vector<InputCandidate> exact, partial, pinned;
  for (const auto& row : pool) {
    const auto initials = row.initialsInput ? std::optional(charactersOf(*row.initialsInput).size()) : std::nullopt;
    if (initials == unselected) exact.push_back(row);
    if ((initials && *initials < unselected) || row.partialCode) partial.push_back(row);
    if (isPinned(row)) pinned.push_back(row);
  }
  auto merged = joined(joined(pinned, firstOf(exact, mostLeadingRows)), firstOf(partial, mostLeadingRows));
  merged = firstOfEachText(joined(joined(std::move(merged), exact), pool));
  return slice(merged, offset, limit);
}

}  // namespace quillix
