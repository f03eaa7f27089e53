#include <algorithm>
#include <utility>

#include "app/engine/native_engine.h"
#include "kit/lexicon/english/ascii_words.h"
#include "kit/lexicon/english/mixed_english_lexicon.h"
#include "kit/lexicon/pinyin/pinyin_input_match.h"
#include "platform/failure.h"
#include "platform/text/text_error.h"
#include "platform/text/unicode.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

constexpr std::size_t longestMixedTail = 32;
constexpr std::size_t shortestSystemWordTail = 3;
constexpr std::size_t shortestLatinDisplay = 2;
constexpr std::int64_t topRowsRead = 32;

bool hasIdeograph(std::string_view text) {
  try {
    const auto scalars = text::scalars(text);
    return std::any_of(scalars.begin(), scalars.end(), [](char32_t scalar) { return text::isIdeographic(scalar); });
  } catch (const Failure<text::TextError>&) {
    return false;
  }
}

}  // namespace

std::vector<InputCandidate> NativeEngine::mixedCandidates() {
  if (!mixedEnglishEnabled_ || composition_.englishInput) return {};
  const auto raw = rawInput();
  if (raw.empty() || !bridge_.cursorAtEnd(composition_.session)) return {};
  if (mixedRevision_ == composition_.revision) return mixedRows_;
  mixedRevision_ = composition_.revision;
  mixedRows_.clear();
  mixedLeads_ = mixedChinesePriority_ = mixedLatinDisplayAllowed_ = false;

  const auto prefix = trimmedSelectedPrefix();
  auto start = bridge_.unselectedInputStart(composition_.session);
  if (start < 0) {
    if (composition_.nineKeyInput || !prefix.empty() || !ascii::lowerLetters(raw)) return {};
    start = 0;
  }
  if (raw.size() < static_cast<std::uint64_t>(start)) return {};
  const auto tail = raw.substr(static_cast<std::size_t>(start));
  if (tail.size() > longestMixedTail) return {};

  std::vector<std::string> systemWords;
  if (!composition_.nineKeyInput && tail.size() >= shortestSystemWordTail && ascii::lowerLetters(tail) &&
      options_.mixedEnglishProvider)
    systemWords = options_.mixedEnglishProvider(tail);
  const auto words = MixedEnglishLexicon::suggestions(tail, composition_.nineKeyInput, systemWords);
  for (std::size_t i = 0; i < words.size(); ++i) {
    InputCandidate row(words[i], "英文", candidate_band::mixedEnglish - static_cast<std::int64_t>(i));
    row.sourceInput = raw;
    row.generation = composition_.revision;
    row.latinInput = tail;
    mixedRows_.push_back(std::move(row));
  }
  if (composition_.nineKeyInput) return mixedRows_;

  const auto context = modelContext();
  const bool hanContext = hasIdeograph(prefix + context.before + context.after);
  bool covered = false;
  bool spelled = false;
  for (const auto& row : nativeBatch(0, topRowsRead)) {
    if (row.latinInput || row.pinyinRepair) continue;
    covered = covered || (hasIdeograph(row.text) && PinyinInputMatch::covers(tail, row.comment, 1));
    spelled = spelled || PinyinInputMatch::isFullSpelling(tail, row.comment);
  }
  const auto loweredTail = ascii::lowercased(tail);
  mixedLeads_ = MixedEnglishLexicon::holdsLowercased(loweredTail) && !spelled;
  mixedChinesePriority_ = (hanContext || covered) && !mixedLeads_;
  const bool suggestsBuiltInWord = std::any_of(words.begin(), words.end(), [&](const std::string& word) {
    const auto lowered = ascii::lowercased(word);
    return lowered.starts_with(loweredTail) && MixedEnglishLexicon::holdsLowercased(lowered);
  });
  if (hanContext || mixedLeads_)
    mixedLatinDisplayAllowed_ = mixedLeads_;
  else
    mixedLatinDisplayAllowed_ = suggestsBuiltInWord && !covered;
  return mixedRows_;
}

std::vector<InputCandidate> NativeEngine::supplementaryCandidates() {
  if (composition_.englishInput) return {};
  const auto raw = rawInput();
  if (raw.empty() || !bridge_.cursorAtEnd(composition_.session)) return {};
  const auto start = bridge_.unselectedInputStart(composition_.session);
  if (start < 0 || raw.size() < static_cast<std::uint64_t>(start)) return {};
  std::vector<InputCandidate> rows;
  const auto matches =
      supplementaryLexicon_.matches(std::string_view(raw).substr(static_cast<std::size_t>(start)), composition_.nineKeyInput);
  for (std::size_t i = 0; i < matches.size(); ++i) {
    InputCandidate row(matches[i].text, "系统词库", candidate_band::supplementary - static_cast<std::int64_t>(i));
    row.sourceInput = raw;
    row.generation = composition_.revision;
    row.supplementaryTrigger = matches[i].trigger;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<NativeEngine::LatinDisplay> NativeEngine::latinDisplay() {
  if (!isUsable() || composition_.nineKeyInput || composition_.englishInput || !mixedEnglishEnabled_) return std::nullopt;
  const auto raw = rawInput();
  if (raw.empty()) return std::nullopt;
  const auto prefix = trimmedSelectedPrefix();
  auto start = bridge_.unselectedInputStart(composition_.session);
  if (start < 0) {
    if (!prefix.empty()) return std::nullopt;
    start = 0;
  }
  if (static_cast<std::uint64_t>(start) > raw.size()) return std::nullopt;
  auto pending = raw.substr(static_cast<std::size_t>(start));
  if (pending.size() < shortestLatinDisplay || !ascii::lowerLetters(pending)) return std::nullopt;

  const auto rows = mixedCandidates();
  if (!mixedLatinDisplayAllowed_ || mixedChinesePriority_) return std::nullopt;
  const auto& words = MixedEnglishLexicon::lowercasedWords();
  const bool granted = !rows.empty() || raw == lastLatinDisplayInput_ ||
                       std::any_of(words.begin(), words.end(),
                                   [&](const std::string& word) { return pending.starts_with(word); });
  if (!granted) return std::nullopt;
  lastLatinDisplayInput_ = raw;
  return LatinDisplay{prefix, std::move(pending)};
}

std::string NativeEngine::chooseMixedEnglish(const InputCandidate& candidate) {
  if (!mixedEnglishEnabled_ || composition_.englishInput || !sourceMatches(candidate)) return {};
  const auto rows = mixedCandidates();
  if (std::none_of(rows.begin(), rows.end(), [&](const InputCandidate& row) {
        return row.text == candidate.text && row.latinInput == candidate.latinInput &&
               row.sourceInput == candidate.sourceInput;
      }))
    return {};
  return commitDirectly(candidate);
}

std::string NativeEngine::chooseSupplementary(const InputCandidate& candidate) {
  if (composition_.englishInput || !sourceMatches(candidate)) return {};
  const auto rows = supplementaryCandidates();
  if (std::none_of(rows.begin(), rows.end(), [&](const InputCandidate& row) {
        return row.text == candidate.text && row.supplementaryTrigger == candidate.supplementaryTrigger;
      }))
    return {};
  return commitDirectly(candidate);
}

}  // namespace quillix
