#include <algorithm>
#include <climits>
#include <set>
#include <map>
#include <utility>

#include "app/engine/candidate_slices.h"
#include "app/engine/native_engine.h"
#include "app/engine/reading_identity.h"
#include "kit/lexicon/nine_key_spelling.h"
#include "kit/lexicon/pinyin_input_match.h"
#include "kit/lexicon/text_characters.h"

namespace quillix {
namespace {

constexpr std::int64_t preferenceHeadRows = 64;
constexpr std::int64_t nativePage = 32;

using candidate_slices::append;
using candidate_slices::count;
using candidate_slices::slice;

std::string withoutApostrophes(std::string identity) {
  identity.erase(std::remove(identity.begin(), identity.end(), '\''), identity.end());
  return identity;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> NativeEngine::rejectedHomophone(const std::string& code) const {
  if (!replacement_ || !replacement_->isCurrentAt(now())) return std::nullopt;
  if (replacement_->code != code || replacement_->context != ownContext_) return std::nullopt;
  if (!replacement_->rejectedText || !replacement_->reading) return std::nullopt;
  return std::make_pair(*replacement_->rejectedText, readingIdentity(*replacement_->reading));
}

bool NativeEngine::hasHomophonePreference() const {
  if (englishInput_) return false;
  const auto raw = bridge_.rawInput(session_);
  if (raw.empty() || !bridge_.cursorAtEnd(session_) || !trimmedSelectedPrefix().empty()) return false;
  const auto code = NineKeySpelling::rawCode(raw);
  if (!code) return false;
  if (rejectedHomophone(*code)) return true;
  if (privacyMode_) return false;
  const auto& entries = choiceMemory_.entries();
  return std::any_of(entries.begin(), entries.end(), [&](const auto& entry) { return entry.code == *code; });
}

std::vector<InputCandidate> NativeEngine::homophoneOrder(std::vector<InputCandidate> rows) const {
  const auto code = NineKeySpelling::rawCode(bridge_.rawInput(session_));
  if (!code) return rows;
  const auto rejected = rejectedHomophone(*code);

  std::map<std::string, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    if (row.index < 0 || row.replacementInput || row.assemblyID || isPinned(row)) continue;
    auto identity = readingIdentity(row.comment);
    if (!identity.empty()) groups[std::move(identity)].push_back(i);
  }

  const auto& entries = choiceMemory_.entries();
  for (const auto& [identity, positions] : groups) {
    if (positions.size() < 2) continue;
    const auto compact = withoutApostrophes(identity);
    struct Keyed {
      InputCandidate row;
      bool rejected;
      double score;
      // The position in the memory of the row's latest choice; -1: none.
      std::ptrdiff_t recency;
    };
    std::vector<Keyed> keyed;
    for (const auto position : positions) {
      auto& row = rows[position];
      const bool isRejected = rejected && row.text == rejected->first && identity == rejected->second;
      const double score = privacyMode_ ? 0 : choiceMemory_.boost(*code, row.comment, row.text, ownContext_);
      std::ptrdiff_t recency = -1;
      for (std::size_t e = 0; e < entries.size(); ++e)
        if (entries[e].code == *code && entries[e].reading == compact && entries[e].text == row.text)
          recency = static_cast<std::ptrdiff_t>(e);
      keyed.push_back({std::move(row), isRejected, score, recency});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
      if (a.rejected != b.rejected) return !a.rejected;
      if (a.score != b.score) return a.score > b.score;
      if (a.score > 0 && a.recency != b.recency) return a.recency > b.recency;
      return false;
    });
    for (std::size_t k = 0; k < positions.size(); ++k) rows[positions[k]] = std::move(keyed[k].row);
  }
  return rows;
}

std::vector<InputCandidate> NativeEngine::preferenceNativeHead(std::int64_t limit) {
  if (!hasHomophonePreference()) return nativeBatch(0, limit);
  if (preferenceNativeRevision_ != revision_) {
    preferenceNativeRevision_ = revision_;
    preferenceNativeRows_ = homophoneOrder(nativeBatch(0, preferenceHeadRows));
  }
  return slice(preferenceNativeRows_, 0, limit);
}

std::vector<InputCandidate> NativeEngine::coreCandidateBatch(std::int64_t offset, std::int64_t limit) {
  if (!nineKeyInput_ && (!pinyinRepairCandidates().empty() || !rareFullSpellingCompletions().empty()))
    return rawCoreCandidateBatch(offset, limit);
  // The preference is asked first: it reads no rows.
  if (!hasHomophonePreference() || nativeBatch(0, 1).empty()) return rawCoreCandidateBatch(offset, limit);
  const auto head = preferenceNativeHead(preferenceHeadRows);
  auto rows = slice(head, offset, limit);
  if (count(rows) == limit || count(head) < preferenceHeadRows) return rows;
  append(rows, rawCoreCandidateBatch(std::max(offset, preferenceHeadRows), limit - count(rows)));
  return rows;
}

std::vector<InputCandidate> NativeEngine::rawCoreCandidateBatch(std::int64_t offset, std::int64_t limit) {
  if (!nineKeyInput_ && !englishInput_) {
    const auto repair = pinyinRepairCandidates();
    const auto initials = initialsCandidates();
    if (!repair.empty() || !initials.empty()) return mergedPinyinCoreRows(repair, initials, offset, limit);
  }
  // The bridge's own rows are read first; only an empty slice asks whether
  // it has any row at all.
  auto rows = nativeBatch(offset, limit);
  if (!rows.empty() || !nativeBatch(0, 1).empty()) return rows;
  return mergedRecoveryRows(offset, limit);
}

std::vector<InputCandidate> NativeEngine::mergedPinyinCoreRows(const std::vector<InputCandidate>& repair,
                                                               const std::vector<InputCandidate>& initials,
                                                               std::int64_t offset, std::int64_t limit) {
  const auto draft = activePinyinDraft();
  const auto input = draft ? draft->input : bridge_.rawInput(session_);
  const auto length = charactersOf(input).size();
  const auto top = nativeBatch(0, nativePage);
  const bool vowel = input.find_first_of("aeiouv") != std::string::npos;
  const int allowance = length >= 7 && vowel ? 1 : INT_MAX;

  std::vector<InputCandidate> merged;
  std::set<std::string> texts;
  const auto take = [&](const InputCandidate& row) {
    if (texts.insert(row.text).second) merged.push_back(row);
  };
  for (const auto& row : top)
    if (fullySpelled(row.comment) && PinyinInputMatch::isFullSpelling(input, row.comment)) take(row);
  for (const auto& row : initials)
    if (row.initialsInput && charactersOf(*row.initialsInput).size() == length) take(row);
  for (const auto& row : top)
    if (PinyinInputMatch::covers(input, row.comment, allowance)) take(row);
  for (const auto& row : repair) take(row);
  for (const auto& row : initials) take(row);

  auto result = slice(merged, offset, limit);
  auto skip = std::max<std::int64_t>(0, offset - count(merged));
  for (std::int64_t next = 0; count(result) < limit;) {
    const auto rows = nativeBatch(next, nativePage);
    next += count(rows);
    for (const auto& row : rows) {
      if (count(result) >= limit) break;
      if (texts.count(row.text)) continue;
      if (skip > 0) {
        --skip;
        continue;
      }
      result.push_back(row);
    }
    if (count(rows) < nativePage) break;
  }
  return result;
}

std::vector<InputCandidate> NativeEngine::mergedRecoveryRows(std::int64_t offset, std::int64_t limit) {
  auto pool = partialRecoveryCandidates();
  append(pool, initialsCandidates());
  const auto raw = bridge_.rawInput(session_);
  const auto start = bridge_.unselectedInputStart(session_);
  const auto characters = charactersOf(raw);
  const auto unselected =
      start < 0 || static_cast<std::uint64_t>(start) > characters.size() ? 0 : characters.size() - static_cast<std::size_t>(start);

  std::vector<const InputCandidate*> pinned, exact, partial;
  for (const auto& row : pool) {
    const auto initials = row.initialsInput ? charactersOf(*row.initialsInput).size() : std::size_t{0};
    if (row.initialsInput && initials == unselected) exact.push_back(&row);
    if ((row.initialsInput && initials < unselected) || row.partialCode) partial.push_back(&row);
    if (isPinned(row)) pinned.push_back(&row);
  }
  std::vector<InputCandidate> merged;
  std::set<std::string> texts;
  const auto take = [&](const std::vector<const InputCandidate*>& rows, std::size_t most) {
    for (std::size_t i = 0; i < std::min(most, rows.size()); ++i)
      if (texts.insert(rows[i]->text).second) merged.push_back(*rows[i]);
  };
  constexpr std::size_t leading = 8;
  take(pinned, pinned.size());
  take(exact, leading);
  take(partial, leading);
  take(exact, exact.size());
  for (const auto& row : pool)
    if (texts.insert(row.text).second) merged.push_back(row);
  return slice(merged, offset, limit);
}

std::optional<NativeEngine::PinyinDraft> NativeEngine::activePinyinDraft() const {
  auto prefix = trimmedSelectedPrefix();
  auto start = bridge_.unselectedInputStart(session_);
  if (start < 0) {
    if (!prefix.empty()) return std::nullopt;
    start = 0;
  }
  const auto raw = bridge_.rawInput(session_);
  const auto characters = charactersOf(raw);
  if (static_cast<std::int64_t>(characters.size()) < start) return std::nullopt;
  std::string input;
  for (auto c = characters.begin() + start; c != characters.end(); ++c) input += *c;
  return PinyinDraft{std::move(prefix), std::move(input), start};
}

}  // namespace quillix
