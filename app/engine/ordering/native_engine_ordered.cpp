#include <algorithm>
#include <set>
#include <utility>

#include "app/engine/native_engine.h"
#include "app/engine/rows/candidate_slices.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "kit/lexicon/text_characters.h"

namespace quillix {
namespace {

constexpr std::int64_t layerRows = 64;
constexpr std::size_t shortInputCharacters = 3;

using candidate_slices::append;
using candidate_slices::count;
using candidate_slices::slice;

}  // namespace

std::vector<InputCandidate> NativeEngine::orderedCandidateBatch(std::int64_t offset, std::int64_t limit) {
  if (!composition_.nineKeyInput || !isUsable() || offset < 0 || limit < 1) return baseOrderedCandidateBatch(offset, limit);
  const auto reading = bridge_.ninePreferredReading(composition_.session);
  if (reading.empty()) return baseOrderedCandidateBatch(offset, limit);

  auto base = baseOrderedCandidateBatch(0, layerRows);
  std::vector<InputCandidate> head;
  const auto text = bridge_.ninePreferredText(composition_.session);
  if (!text.empty()) {
    const auto raw = bridge_.rawInput(composition_.session);
    const auto remembered = [&](std::string rowText, std::string comment, std::int64_t index) -> InputCandidate& {
      auto& row = head.emplace_back(std::move(rowText), std::move(comment), index);
      row.sourceInput = raw;
      row.generation = composition_.revision;
      return row;
    };
    remembered(text, reading, candidate_band::preservedNinePath).preservedNinePath = true;
    const auto parts = readingParts(reading);
    const auto characters = charactersOf(text);
    if (parts.size() >= 2 && !characters.empty())
      remembered(characters.front(), parts.front(), candidate_band::preservedNinePrefix).preservedNinePrefix = true;
  }
  const auto rememberedCount = head.size();
  for (const auto& row : base) {
    const bool repeats = std::any_of(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(rememberedCount),
                                     [&](const InputCandidate& own) {
                                       return own.text == row.text && own.comment == row.comment;
                                     });
    if (!repeats) head.push_back(row);
  }

  // Pinned rows first, then by how well the reading follows the path.
  std::vector<std::pair<int, InputCandidate>> keyed;
  keyed.reserve(head.size());
  for (auto& row : head) {
    const int key = isPinned(row) ? 0 : 1 + bridge_.nineCandidatePathPriority(composition_.session, row.comment);
    keyed.emplace_back(key, std::move(row));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  head.clear();
  for (auto& [key, row] : keyed) head.push_back(std::move(row));

  const auto n = count(head);
  const bool baseFull = count(base) == layerRows;
  if (offset < n) {
    auto rows = slice(head, offset, limit);
    if (baseFull && count(rows) < limit) append(rows, baseOrderedCandidateBatch(layerRows, limit - count(rows)));
    return rows;
  }
  if (baseFull) return baseOrderedCandidateBatch(offset - n + layerRows, limit);
  return {};
}

std::vector<InputCandidate> NativeEngine::baseOrderedCandidateBatch(std::int64_t offset, std::int64_t limit) {
  if (!isUsable() || offset < 0 || limit < 1 || composition_.englishInput) return unrankedCandidateBatch(offset, limit);
  // Short input is ordered only with current recency scores to hand.
  if (charactersOf(bridge_.rawInput(composition_.session)).size() <= shortInputCharacters) {
    if (!words_.coordinator()) return unrankedCandidateBatch(offset, limit);
    if (!words_.coordinator()->scoreSnapshot().isCurrent(uptime())) return unrankedCandidateBatch(offset, limit);
  }
  if (!commonWords_) return unrankedCandidateBatch(offset, limit);
  // Ordering reads and weighs the layer's every row: a key's answer shows
  // the rows in the bridge's order, and the slices after it order them.
  const bool predictionComplete = context_.prediction().predictionComplete;
  if (!commonRows_.holds(composition_.revision, predictionComplete) && probes_.putsOffDeferrable())
    return unrankedCandidateBatch(offset, limit);

  const auto& head = commonRows_.rows(composition_.revision, predictionComplete, [&] {
    return recentExpressionOrder(commonExpressionOrder(unrankedCandidateBatch(0, layerRows)));
  });
  if (offset >= layerRows) return unrankedCandidateBatch(offset, limit);
  auto rows = slice(head, offset, limit);
  if (count(head) < layerRows || count(rows) == limit) return rows;
  append(rows, unrankedCandidateBatch(layerRows, limit - count(rows)));
  return rows;
}

std::vector<InputCandidate> NativeEngine::unrankedCandidateBatch(std::int64_t offset, std::int64_t limit) {
  if (!isUsable() || offset < 0 || limit < 1) return {};
  if (!composition_.nineKeyInput || nativeBatch(0, 1).empty()) return baseCandidateBatch(offset, limit);

  const auto completions = ninePrefixCompletions();
  const auto initials = initialsCandidates();
  if (completions.empty() && initials.empty()) return baseCandidateBatch(offset, limit);

  const auto base = baseCandidateBatch(0, layerRows);
  const auto raw = bridge_.rawInput(composition_.session);
  std::vector<InputCandidate> combined;
  if (!completions.empty()) {
    // Completions follow the protected rows that lead the list.
    auto lead = base.begin();
    while (lead != base.end() && isProtected(*lead)) ++lead;
    combined.assign(base.begin(), lead);
    combined.insert(combined.end(), completions.begin(), completions.end());
    combined.insert(combined.end(), base.begin(), base.end());
  } else {
    // Abbreviations of the whole input follow the last protected row, or
    // the third row when that comes earlier.
    std::size_t afterProtected = 0;
    for (std::size_t i = 0; i < base.size(); ++i)
      if (isProtected(base[i])) afterProtected = i + 1;
    const auto headLength = afterProtected < 3 ? std::min<std::size_t>(base.size(), 3) : afterProtected;
    const auto rawLength = charactersOf(raw).size();
    std::vector<InputCandidate> full;
    for (const auto& row : initials)
      if (row.initialsInput && charactersOf(*row.initialsInput).size() == rawLength) full.push_back(row);
    if (rawLength >= 2 && std::all_of(raw.begin(), raw.end(), [](char c) { return c == '4'; })) {
      std::vector<InputCandidate> repeated;
      for (const auto& row : initials)
        if (isRepeatedText(row.text)) repeated.push_back(row);
      for (const auto& row : full)
        if (std::none_of(repeated.begin(), repeated.end(), [&](const InputCandidate& other) {
              return other.text == row.text && other.comment == row.comment;
            }))
          repeated.push_back(row);
      full = std::move(repeated);
    }
    constexpr std::size_t mostInserted = 8;
    if (full.size() > mostInserted) full.erase(full.begin() + mostInserted, full.end());
    const auto split = base.begin() + static_cast<std::ptrdiff_t>(headLength);
    combined.assign(base.begin(), split);
    combined.insert(combined.end(), full.begin(), full.end());
    combined.insert(combined.end(), split, base.end());
  }
  combined.insert(combined.end(), initials.begin(), initials.end());

  std::set<std::string> seen;
  std::vector<InputCandidate> assembled;
  for (auto& row : combined)
    if (seen.insert(row.text).second) assembled.push_back(std::move(row));
  const auto ordered = repeatedKeyOrder(std::move(assembled));
  auto page = slice(ordered, offset, limit);

  // Beyond the assembled list come the later base rows it does not show.
  if (count(base) == layerRows)
    candidate_slices::fill(
        page, limit, std::max<std::int64_t>(0, offset - count(ordered)), layerRows, layerRows,
        [&](std::int64_t next, std::int64_t chunk) { return baseCandidateBatch(next, chunk); },
        [&](const InputCandidate& row) { return seen.count(row.text) > 0; });
  return repeatedKeyOrder(std::move(page));
}

bool NativeEngine::isProtected(const InputCandidate& candidate) const {
  return candidate.personalID.has_value() || isPinned(candidate);
}

bool NativeEngine::rememberPublishedNineCandidate(const InputCandidate& candidate) {
  if (!isUsable() || !composition_.nineKeyInput || composition_.englishInput || candidate.generation != composition_.revision ||
      !candidateIsDisplayable_(candidate.text))
    return false;
  const auto raw = bridge_.rawInput(composition_.session);
  if (candidate.sourceInput && *candidate.sourceInput != raw) return false;

  const auto prefix = bridge_.selectedPrefix(composition_.session);
  const auto start = bridge_.unselectedInputStart(composition_.session);
  std::optional<std::string> mapped;
  if (candidate.replacementInput && candidate.sourceInput && start >= 0 &&
      candidate.replacementInput->size() >= static_cast<std::uint64_t>(start)) {
    mapped = NineKeySpelling::rawCode(candidate.replacementInput->substr(static_cast<std::size_t>(start)));
  }
  if (!mapped && candidate.initialsInput && candidate.sourceInput && start >= 0 &&
      raw.size() >= static_cast<std::uint64_t>(start) && raw.substr(static_cast<std::size_t>(start)) == *candidate.initialsInput) {
    mapped = NineKeySpelling::encode(candidate.comment);
  }
  return bridge_.nineRememberVisibleCandidatePath(composition_.session, raw, prefix, candidate.text, candidate.comment, mapped) != 0;
}

// The expression orderings come with their sources; until then they keep
// the rows as they are.

}  // namespace quillix
