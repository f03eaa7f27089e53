#include "app/engine/rows/mixed_english_rows.h"

#include <algorithm>
#include <utility>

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

MixedEnglishRows::MixedEnglishRows(EngineBridge& bridge, const CompositionState& composition,
                                   const Provider& provider)
    : bridge_(bridge), composition_(composition), provider_(provider) {}

bool MixedEnglishRows::offers(const std::string& raw) const {
  return enabled_ && !composition_.englishInput && !raw.empty() && bridge_.cursorAtEnd(composition_.session);
}

std::vector<InputCandidate> MixedEnglishRows::rows(const std::string& raw, const Reads& reads) {
  if (!offers(raw)) return {};
  return rows_.rows(composition_.revision, [&] { return build(raw, reads); });
}

bool MixedEnglishRows::unbuilt(const std::string& raw) const {
  return !rows_.holds(composition_.revision) && offers(raw);
}

std::optional<MixedEnglishRows::Typed> MixedEnglishRows::typed(const std::string& raw, const Reads& reads) const {
  auto prefix = reads.selectedPrefix();
  auto start = bridge_.unselectedInputStart(composition_.session);
  if (start < 0) {
    if (composition_.nineKeyInput || !prefix.empty() || !ascii::lowerLetters(raw)) return std::nullopt;
    start = 0;
  }
  if (raw.size() < static_cast<std::uint64_t>(start)) return std::nullopt;
  auto tail = raw.substr(static_cast<std::size_t>(start));
  if (tail.size() > longestMixedTail) return std::nullopt;
  return Typed{std::move(prefix), std::move(tail)};
}

std::vector<InputCandidate> MixedEnglishRows::build(const std::string& raw, const Reads& reads) {
  const auto typed = this->typed(raw, reads);
  if (!typed) return {};
  const auto& tail = typed->tail;
  std::vector<std::string> systemWords;
  if (!composition_.nineKeyInput && tail.size() >= shortestSystemWordTail && ascii::lowerLetters(tail) && provider_)
    systemWords = provider_(tail);
  const auto words = MixedEnglishLexicon::suggestions(tail, composition_.nineKeyInput, systemWords);
  std::vector<InputCandidate> rows;
  for (std::size_t i = 0; i < words.size(); ++i) {
    InputCandidate row(words[i], "英文", candidate_band::mixedEnglish - static_cast<std::int64_t>(i));
    row.sourceInput = raw;
    row.generation = composition_.revision;
    row.latinInput = tail;
    rows.push_back(std::move(row));
  }
  return rows;
}

const MixedEnglishRows::Placement& MixedEnglishRows::placement(const std::string& raw, const Reads& reads) {
  if (placementRevision_ != composition_.revision) {
    placementRevision_ = composition_.revision;
    placement_ = offers(raw) ? place(raw, reads) : Placement{};
  }
  return placement_;
}

MixedEnglishRows::Placement MixedEnglishRows::place(const std::string& raw, const Reads& reads) {
  if (composition_.nineKeyInput) return {};
  const auto typed = this->typed(raw, reads);
  if (!typed) return {};
  const auto& tail = typed->tail;
  const auto context = reads.context();
  const bool hanContext = hasIdeograph(typed->prefix + context.before + context.after);
  bool covered = false;
  bool spelled = false;
  for (const auto& row : reads.bridgeRows(topRowsRead)) {
    if (row.latinInput || row.pinyinRepair) continue;
    covered = covered || (hasIdeograph(row.text) && PinyinInputMatch::covers(tail, row.comment, 1));
    spelled = spelled || PinyinInputMatch::isFullSpelling(tail, row.comment);
  }
  const auto loweredTail = ascii::lowercased(tail);
  Placement placed;
  placed.leads = MixedEnglishLexicon::holdsLowercased(loweredTail) && !spelled;
  placed.chinesePriority = (hanContext || covered) && !placed.leads;
  if (hanContext || placed.leads) {
    placed.latinDisplayAllowed = placed.leads;
    return placed;
  }
  // Only here do the words count, so most Chinese input asks for none.
  if (covered) return placed;
  const auto words = rows(raw, reads);
  placed.latinDisplayAllowed = std::any_of(words.begin(), words.end(), [&](const InputCandidate& row) {
    const auto lowered = ascii::lowercased(row.text);
    return lowered.starts_with(loweredTail) && MixedEnglishLexicon::holdsLowercased(lowered);
  });
  return placed;
}

bool MixedEnglishRows::holds(const InputCandidate& candidate, const std::string& raw, const Reads& reads) {
  const auto shown = rows(raw, reads);
  return std::any_of(shown.begin(), shown.end(), [&](const InputCandidate& row) {
    return row.text == candidate.text && row.latinInput == candidate.latinInput &&
           row.sourceInput == candidate.sourceInput;
  });
}

std::optional<MixedEnglishRows::LatinDisplay> MixedEnglishRows::latinDisplay(const std::string& raw,
                                                                             const Reads& reads) {
  if (composition_.nineKeyInput || composition_.englishInput || !enabled_ || raw.empty()) return std::nullopt;
  const auto prefix = reads.selectedPrefix();
  auto start = bridge_.unselectedInputStart(composition_.session);
  if (start < 0) {
    if (!prefix.empty()) return std::nullopt;
    start = 0;
  }
  if (static_cast<std::uint64_t>(start) > raw.size()) return std::nullopt;
  auto pending = raw.substr(static_cast<std::size_t>(start));
  if (pending.size() < shortestLatinDisplay || !ascii::lowerLetters(pending)) return std::nullopt;

  const auto& placed = placement(raw, reads);
  if (!placed.latinDisplayAllowed || placed.chinesePriority) return std::nullopt;
  const auto shown = rows(raw, reads);
  const auto& words = MixedEnglishLexicon::lowercasedWords();
  const bool granted = !shown.empty() || raw == lastLatinDisplayInput_ ||
                       std::any_of(words.begin(), words.end(),
                                   [&](const std::string& word) { return pending.starts_with(word); });
  if (!granted) return std::nullopt;
  lastLatinDisplayInput_ = raw;
  return LatinDisplay{prefix, std::move(pending)};
}

void MixedEnglishRows::forget() {
  rows_.forget();
  placement_ = {};
  placementRevision_ = -1;
}

}  // namespace quillix
