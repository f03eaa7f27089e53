#include <algorithm>
#include <set>
#include <utility>

#include "app/engine/native_engine.h"
#include "app/engine/rows/candidate_slices.h"
#include "app/engine/rows/probe_session.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "kit/lexicon/pinyin/pinyin_input_match.h"
#include "kit/lexicon/text_characters.h"

namespace quillix {
namespace {

constexpr std::int64_t coreReadRows = 64;
constexpr std::int64_t headSourceRows = 32;
constexpr std::uint64_t commonFrequency = 3000;

using candidate_slices::count;

std::set<std::string> textsOf(const std::vector<InputCandidate>& rows) {
  std::set<std::string> texts;
  for (const auto& row : rows) texts.insert(row.text);
  return texts;
}

std::vector<InputCandidate> without(std::vector<InputCandidate> rows, const std::set<std::string>& texts) {
  std::erase_if(rows, [&](const InputCandidate& row) { return texts.count(row.text) > 0; });
  return rows;
}

}  // namespace

std::vector<InputCandidate> NativeEngine::baseCandidateBatch(std::int64_t offset, std::int64_t limit) {
  if (!isUsable() || offset < 0 || limit < 1) return {};
  const auto personal = personalCandidates();
  const auto personalTexts = textsOf(personal);
  const auto mixed = without(mixedCandidates(), personalTexts);
  auto earlierTexts = personalTexts;
  earlierTexts.merge(textsOf(mixed));
  const auto supplementary = without(supplementaryCandidates(), earlierTexts);
  if (personal.empty() && mixed.empty() && supplementary.empty()) return coreCandidateBatch(offset, limit);

  std::vector<InputCandidate> headSource;
  if (!mixed.empty() && !composition_.nineKeyInput)
    headSource = coreCandidateBatch(0, headSourceRows);
  else if (!mixed.empty() || !supplementary.empty())
    headSource = rareFullSpellingCompletions().empty() ? preferenceNativeHead(headSourceRows)
                                                       : coreCandidateBatch(0, headSourceRows);
  const auto shownSupplementary = without(supplementary, textsOf(headSource));
  if (personal.empty() && mixed.empty() && shownSupplementary.empty()) return coreCandidateBatch(offset, limit);

  auto excluded = earlierTexts;
  excluded.merge(textsOf(shownSupplementary));
  std::size_t headSize = !shownSupplementary.empty() ? 3 : 0;
  if (!mixed.empty()) {
    const auto& placed = mixedEnglish_.placement(rawInput(), mixedEnglishReads());
    headSize = !composition_.nineKeyInput && placed.chinesePriority ? 6 : 3;
    if (placed.leads && shownSupplementary.empty()) headSize = 0;
  }

  std::vector<InputCandidate> merged = personal;
  std::set<std::int64_t> headIndices;
  for (const auto& row : headSource) {
    if (headIndices.size() == headSize) break;
    if (excluded.count(row.text)) continue;
    headIndices.insert(row.index);
    merged.push_back(row);
  }
  merged.insert(merged.end(), mixed.begin(), mixed.end());
  merged.insert(merged.end(), shownSupplementary.begin(), shownSupplementary.end());

  auto result = candidate_slices::slice(merged, offset, limit);
  candidate_slices::fill(
      result, limit, std::max<std::int64_t>(0, offset - count(merged)), 0, coreReadRows,
      [&](std::int64_t next, std::int64_t chunk) { return coreCandidateBatch(next, chunk); },
      [&](const InputCandidate& row) { return excluded.count(row.text) || headIndices.count(row.index); });
  return result;
}

std::vector<InputCandidate> NativeEngine::ninePrefixCompletions() {
  if (!isUsable() || !composition_.nineKeyInput || composition_.englishInput || !bridge_.cursorAtEnd(composition_.session) || !commonWords_ ||
      !nineLexicon_)
    return {};
  return prefixCompletionRows_.rows(composition_.revision, [&] { return searchNinePrefixCompletions(); });
}

std::vector<InputCandidate> NativeEngine::searchNinePrefixCompletions() {
  const auto raw = bridge_.rawInput(composition_.session);
  const auto start = bridge_.unselectedInputStart(composition_.session);
  if (start < 0 || raw.size() < static_cast<std::uint64_t>(start)) return {};
  const auto code = raw.substr(static_cast<std::size_t>(start));
  if (!NineKeySpelling::isCode(code) || code.size() < 3 || code.size() > 12) return {};

  const auto top = nativeBatch(0, 1);
  if (top.empty() || isPinned(top.front()) || top.front().personalID) return {};
  const auto topFrequency = commonWords_->frequency(top.front().text);
  if (topFrequency >= commonFrequency) return {};

  constexpr int mostCodes = 6;
  constexpr std::int64_t rowsPerCode = 8;
  constexpr int mostAdditionalKeys = 4;
  const auto codes = nineLexicon_->completions(code, mostCodes, mostAdditionalKeys);
  if (codes.empty()) return {};
  // The composition's kept prediction session reads the codes, and each
  // code once while the composition lasts.
  bool sessionFailed = false;
  const auto probeCode = [&](const std::string& input) {
    return probes_.deferrableRows(ProbeRowMemory::Kind::ninePrediction, input, rowsPerCode,
                                  [&](std::int64_t limit, std::vector<ProbeRowMemory::Row>& rows) {
                                    const auto id = probes_.session(KeptProbeSessions::Kind::ninePrediction, true);
                                    sessionFailed = id == 0;
                                    if (sessionFailed) return ProbeRowMemory::Outcome::unavailable;
                                    if (!bridge_.setPredictionInput(id, input)) return ProbeRowMemory::Outcome::refused;
                                    rows = ProbeSession::rowsOf(bridge_, id, limit);
                                    return ProbeRowMemory::Outcome::read;
                                  });
  };

  std::vector<std::pair<std::uint64_t, InputCandidate>> kept;
  for (const auto& completion : codes) {
    const auto rows = probeCode(completion.input);
    if (sessionFailed) return {};
    if (!rows) continue;
    for (auto [text, reading] : *rows) {
      const auto frequency = commonWords_->frequency(text);
      if (frequency < commonFrequency || frequency <= 4 * topFrequency) continue;
      if (charactersOf(text).size() < 2 || !readsEveryCharacter(text, reading)) continue;
      if (NineKeySpelling::encode(reading) != completion.input) continue;
      if (PinyinInputMatch::consumedPrefix(code, reading, true) != code.size()) continue;
      if (!candidateIsDisplayable_(text)) continue;
      if (std::any_of(kept.begin(), kept.end(), [&](const auto& other) { return other.second.text == text; }))
        continue;
      InputCandidate row(std::move(text), std::move(reading),
                         candidate_band::ninePrefixCompletion - static_cast<std::int64_t>(kept.size()));
      row.sourceInput = raw;
      row.generation = composition_.revision;
      row.initialsInput = code;
      row.initialsSuffix = 0;
      row.prefixCompletion = true;
      kept.emplace_back(frequency, std::move(row));
    }
  }
  // Equal frequencies keep the order they were found in.
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  constexpr std::size_t mostCompletions = 3;
  std::vector<InputCandidate> completions;
  for (std::size_t i = 0; i < std::min(kept.size(), mostCompletions); ++i)
    completions.push_back(std::move(kept[i].second));
  return completions;
}

bool NativeEngine::fullySpelled(const std::string& reading) const {
  const auto parts = readingParts(reading);
  if (parts.empty()) return false;
  return std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
    if (!completeSyllables_.empty()) return completeSyllables_.count(part) > 0;
    return part == "m" || part == "n" || part == "ng" || part.find_first_of("aeiouv") != std::string::npos;
  });
}

}  // namespace quillix
