#include <algorithm>
#include <map>
#include <utility>

#include "app/engine/native_engine.h"
#include "app/engine/rows/candidate_slices.h"
#include "app/engine/rows/reading_identity.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "kit/lexicon/text_characters.h"

namespace quillix {
namespace {

using candidate_slices::slice;

std::string withoutApostrophes(std::string identity) {
  identity.erase(std::remove(identity.begin(), identity.end(), '\''), identity.end());
  return identity;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> NativeEngine::rejectedHomophone(const std::string& code) const {
  if (!context_.replacement() || !context_.replacement()->isCurrentAt(now())) return std::nullopt;
  if (context_.replacement()->code != code || context_.replacement()->context != context_.ownContext()) return std::nullopt;
  if (!context_.replacement()->rejectedText || !context_.replacement()->reading) return std::nullopt;
  return std::make_pair(*context_.replacement()->rejectedText, readingIdentity(*context_.replacement()->reading));
}

bool NativeEngine::hasHomophonePreference() const {
  if (composition_.englishInput) return false;
  const auto raw = bridge_.rawInput(composition_.session);
  if (raw.empty() || !bridge_.cursorAtEnd(composition_.session) || !trimmedSelectedPrefix().empty()) return false;
  const auto code = NineKeySpelling::rawCode(raw);
  if (!code) return false;
  if (rejectedHomophone(*code)) return true;
  if (composition_.privacyMode) return false;
  const auto& entries = choices_.memory().entries();
  return std::any_of(entries.begin(), entries.end(), [&](const auto& entry) { return entry.code == *code; });
}

std::vector<InputCandidate> NativeEngine::homophoneOrder(std::vector<InputCandidate> rows) const {
  const auto code = NineKeySpelling::rawCode(bridge_.rawInput(composition_.session));
  if (!code) return rows;
  const auto rejected = rejectedHomophone(*code);

  std::map<std::string, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    if (row.index < 0 || row.replacementInput || row.assemblyID || isPinned(row)) continue;
    auto identity = readingIdentity(row.comment);
    if (!identity.empty()) groups[std::move(identity)].push_back(i);
  }

  const auto& entries = choices_.memory().entries();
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
      const double score = composition_.privacyMode ? 0 : choices_.memory().boost(*code, row.comment, row.text, context_.ownContext());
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
  const auto& head = preferenceNativeRows_.rows(composition_.revision,
                                                [&] { return homophoneOrder(nativeBatch(0, homophoneHeadRows)); });
  return slice(head, 0, limit);
}

std::optional<NativeEngine::PinyinDraft> NativeEngine::activePinyinDraft() const {
  auto prefix = trimmedSelectedPrefix();
  auto start = bridge_.unselectedInputStart(composition_.session);
  if (start < 0) {
    if (!prefix.empty()) return std::nullopt;
    start = 0;
  }
  const auto raw = bridge_.rawInput(composition_.session);
  const auto characters = charactersOf(raw);
  if (static_cast<std::int64_t>(characters.size()) < start) return std::nullopt;
  std::string input;
  for (auto c = characters.begin() + start; c != characters.end(); ++c) input += *c;
  return PinyinDraft{std::move(prefix), std::move(input), start};
}

}  // namespace quillix
