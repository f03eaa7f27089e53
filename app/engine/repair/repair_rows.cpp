#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <set>
#include <utility>

#include "app/engine/repair/repair_rows.h"

#include "app/engine/cycle/composition_text.h"
#include "kit/lexicon/context/sentence_context_window.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "kit/lexicon/pinyin/pinyin_input_match.h"

namespace quillix {
namespace {

constexpr std::size_t shortestLetters = 4;
constexpr std::size_t longestLetters = 96;
constexpr std::int64_t baseRows = 32;
constexpr std::int64_t firstLookRows = 4;
constexpr int mostProposals = 64;
constexpr std::int64_t rowsPerProposal = 16;
constexpr std::size_t mostRepairRows = 16;
constexpr std::size_t longestFallbackPrefix = 32;
constexpr std::int64_t rowsPerPrefix = 8;
constexpr std::size_t shortestDigits = 2;
constexpr std::size_t longestDigits = 96;
constexpr std::size_t nearPrefixes = 8;
constexpr std::size_t mostPrefixLengths = 15;
constexpr std::size_t shortPrefixLengths[] = {18, 12, 9, 6, 3, 2, 1};
// Inputs from this length are scored by the language model alone.
constexpr std::size_t longInput = 10;

bool lowerLetters(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

double repairScore(std::size_t letters, double boost, double frequency, double language, double cost,
                   std::size_t position) {
  const auto k = static_cast<double>(position);
  if (letters >= longInput) return boost + (std::isfinite(language) ? language : -12.0) - 3 * cost - 0.12 * k;
  const double fit = !std::isfinite(language) ? -3.0 : language < 0 ? 0.5 * std::max(language, -6.0) : 0.0;
  return boost + std::min(0.5 * std::log1p(frequency), 4.0) + fit - 3 * cost - 0.8 * k;
}

// Every length from m - 8 to m - 1 and the short ones below m, longest first.
std::vector<std::size_t> recoveryLengths(std::size_t m) {
  std::set<std::size_t, std::greater<>> lengths;
  for (std::size_t length = m > nearPrefixes ? m - nearPrefixes : 1; length < m; ++length) lengths.insert(length);
  for (const auto length : shortPrefixLengths)
    if (length < m) lengths.insert(length);
  std::vector<std::size_t> ordered(lengths.begin(), lengths.end());
  if (ordered.size() > mostPrefixLengths) ordered.resize(mostPrefixLengths);
  return ordered;
}

}  // namespace

void RepairRows::loadCorrector() {
  markReadsStale();
  proposed_.reset();
  pinyinCorrector_ = std::make_unique<PinyinCorrection>(
      completeSyllables_, [lexicon = nineLexicon_](const std::string& spelling) -> std::uint32_t {
        return lexicon ? lexicon->spellingFrequency(spelling) : 0;
      });
}

std::optional<std::span<const ProbeRowMemory::Row>> RepairRows::probedSpelling(
    const std::string& spelling, const std::function<BridgeSession()>& probe) {
  return probes_.deferrableRows(ProbeRowMemory::Kind::pinyinSpelling, spelling, rowsPerProposal,
                      [&](std::int64_t limit, std::vector<ProbeRowMemory::Row>& rows) {
                        const auto session = probe();
                        if (session == 0) return ProbeRowMemory::Outcome::unavailable;
                        if (!bridge_.setPinyinProbeInput(session, spelling)) return ProbeRowMemory::Outcome::refused;
                        // librime lists every reading of the whole spelling
                        // before the readings of its front part, and neither
                        // the repairs nor the prefix rows keep one of those.
                        rows = ProbeSession::rowsUntil(bridge_, session, limit, [&](const ProbeRowMemory::Row& row) {
                          return composition_text::canonicalSpelling(row.reading).size() < spelling.size();
                        });
                        return ProbeRowMemory::Outcome::read;
                      });
}

bool RepairRows::takesPinyinRepairs(const SourceReads& reads) const {
  return reads.usable && !composition_.englishInput && !composition_.nineKeyInput &&
         bridge_.cursorAtEnd(composition_.session);
}

const std::optional<RepairRows::PinyinPlan>& RepairRows::pinyinPlan(const SourceReads& reads) {
  if (planRevision_ == composition_.revision) return plan_;
  planRevision_ = composition_.revision;
  plan_.reset();
  auto draft = reads.pinyinDraft();
  if (!draft) return plan_;
  const auto& letters = draft->input;
  if (letters.size() < shortestLetters || letters.size() > longestLetters || !lowerLetters(letters)) return plan_;
  const auto spellsTheLetters = [&](const std::vector<InputCandidate>& rows) {
    return std::any_of(rows.begin(), rows.end(), [&](const InputCandidate& row) {
      return reads.fullySpelled(row.comment) && PinyinInputMatch::isFullSpelling(letters, row.comment);
    });
  };
  // A row that spells the letters whole is nearly always among the first
  // few: most keys are settled without reading the rest.
  if (spellsTheLetters(reads.bridgeRows(firstLookRows))) return plan_;
  auto base = reads.bridgeRows(baseRows);
  if (spellsTheLetters(base)) return plan_;
  if (!proposed_ || proposed_->letters != letters) {
    // Proposing costs a key's answer more than any other row source, and a
    // proposal gives no row before its spelling is probed.
    if (probes_.putsOffDeferrable()) {
      planRevision_ = -1;
      return plan_;
    }
    proposed_ = Proposed{letters, pinyinCorrector_ ? pinyinCorrector_->proposals(letters, mostProposals)
                                                   : std::vector<PinyinCorrection::Proposal>{}};
  }
  plan_ = PinyinPlan{std::move(*draft), std::move(base), proposed_->proposals, std::nullopt};
  return plan_;
}

const std::set<std::string>& RepairRows::shownTexts() {
  auto& plan = *plan_;
  if (plan.shown) return *plan.shown;
  const auto& letters = plan.draft.input;
  auto& shown = plan.shown.emplace();
  for (const auto& row : plan.base) {
    bool matches = PinyinInputMatch::covers(letters, row.comment, INT_MAX);
    if (!matches) {
      // A reading of the front letters while the user types the next syllable.
      const auto consumed = PinyinInputMatch::consumedPrefix(letters, row.comment, false);
      if (consumed && *consumed > 0 && *consumed < letters.size()) {
        const auto rest = PinyinInputMatch::canonicalSyllable(letters.substr(*consumed));
        matches = !completeSyllables_.count(rest) &&
                  std::any_of(completeSyllables_.lower_bound(rest), completeSyllables_.end(),
                              [&](const std::string& syllable) { return syllable.starts_with(rest); });
      }
    }
    if (matches) shown.insert(row.text);
  }
  return shown;
}

BridgeSession RepairRows::pinyinProbeSession(bool& failed) {
  if (failed) return 0;
  const auto id = probes_.session(KeptProbeSessions::Kind::pinyinRepair, {{&EngineBridge::setPrivate, true},
                                                                          {&EngineBridge::setNineKey, false},
                                                                          {&EngineBridge::setAsciiMode, false}});
  failed = id == 0;
  return id;
}

bool RepairRows::probePinyinSpellings(const SourceReads& reads) {
  if (!takesPinyinRepairs(reads)) return true;
  const auto& plan = pinyinPlan(reads);
  if (!plan) return true;
  bool sessionFailed = false;
  const auto probe = [&] { return pinyinProbeSession(sessionFailed); };
  for (const auto& proposal : plan->proposals) {
    probedSpelling(proposal.spelling, probe);
    if (sessionFailed) return true;
  }
  return !probes_.skippedDeferrable();
}

std::vector<InputCandidate> RepairRows::pinyinRepairs(const SourceReads& reads) {
  if (!takesPinyinRepairs(reads)) return {};
  if (pinyinRevision_ == composition_.revision) return pinyinRows_;
  pinyinRevision_ = composition_.revision;
  pinyinRows_.clear();

  const auto& plan = pinyinPlan(reads);
  if (!plan) return {};
  const auto& draft = plan->draft;
  const auto& letters = draft.input;
  const auto n = letters.size();
  const auto& base = plan->base;

  // One private pinyin session, opened only when a spelling needs a probe.
  bool sessionFailed = false;
  const auto probe = [&] { return pinyinProbeSession(sessionFailed); };

  const auto raw = bridge_.rawInput(composition_.session);
  const auto typedCode = NineKeySpelling::encode(letters).value_or("");
  const auto context = SentenceContextWindow::append(draft.prefix, context_.ownContext());
  const auto before = context_.modelContext(bridge_.selectedPrefix(composition_.session)).before;
  std::vector<std::pair<double, InputCandidate>> collected;
  for (const auto& proposal : plan->proposals) {
    const auto rows = probedSpelling(proposal.spelling, probe);
    if (sessionFailed) return {};
    if (!rows) continue;
    // Long input is scored without the spelling's frequency.
    const double frequency =
        nineLexicon_ && n < longInput ? static_cast<double>(nineLexicon_->spellingFrequency(proposal.spelling)) : 0.0;
    for (std::size_t k = 0; k < rows->size(); ++k) {
      const auto& [text, reading] = (*rows)[k];
      // The spelling test first: most rows read only the front of a long
      // spelling, and it is cheaper than splitting the reading.
      if (text.empty() || shownTexts().count(text) || composition_text::canonicalSpelling(reading) != proposal.spelling ||
          !reads.fullySpelled(reading))
        continue;
      const double language = languageModelReady_ ? bridge_.languageScore(before, text) : std::nan("");
      const double boost = composition_.privacyMode ? 0.0 : reads.choiceBoost(typedCode, reading, text, context);
      const double score = repairScore(n, boost, frequency, language, proposal.cost, k);
      const auto same = std::find_if(collected.begin(), collected.end(),
                                     [&](const auto& kept) { return kept.second.text == text; });
      if (same != collected.end()) {
        if (score <= same->first) continue;
        same->first = score;
        same->second.comment = reading;
        same->second.pinyinRepair = proposal.spelling;
        same->second.learnedPreference = boost > 0;
        continue;
      }
      InputCandidate row(text, reading, candidate_band::pinyinRepair - static_cast<std::int64_t>(collected.size()));
      row.sourceInput = raw;
      row.generation = composition_.revision;
      row.pinyinRepair = proposal.spelling;
      row.learnedPreference = boost > 0;
      collected.emplace_back(score, std::move(row));
    }
  }
  std::stable_sort(collected.begin(), collected.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second.text < b.second.text;
  });
  for (std::size_t i = 0; i < std::min(collected.size(), mostRepairRows); ++i)
    pinyinRows_.push_back(std::move(collected[i].second));

  // Nothing reads the letters as typed or repaired: offer the longest
  // prefix that reads as syllables, and keep the rest as input.
  if (pinyinRows_.empty() && base.empty()) {
    for (auto length = std::min(n - 1, longestFallbackPrefix); length >= 1 && pinyinRows_.empty(); --length) {
      const auto prefix = letters.substr(0, length);
      const auto rows = probedSpelling(prefix, probe);
      if (sessionFailed) return {};
      if (!rows) continue;
      for (std::size_t k = 0; k < std::min(rows->size(), static_cast<std::size_t>(rowsPerPrefix)); ++k) {
        const auto& [text, reading] = (*rows)[k];
        if (composition_text::canonicalSpelling(reading) != prefix || !reads.fullySpelled(reading)) continue;
        InputCandidate row(text, reading, candidate_band::pinyinPrefixRepair - static_cast<std::int64_t>(k));
        row.sourceInput = raw;
        row.generation = composition_.revision;
        row.pinyinRepair = prefix;
        row.pinyinRemainder = letters.substr(length);
        pinyinRows_.push_back(std::move(row));
      }
    }
  }
  return pinyinRows_;
}

std::vector<InputCandidate> RepairRows::partialRecoveries(const SourceReads& reads) {
  if (!reads.usable || composition_.englishInput || !composition_.nineKeyInput || !bridge_.cursorAtEnd(composition_.session)) return {};
  if (recoveryRevision_ == composition_.revision) return recoveryRows_;
  recoveryRevision_ = composition_.revision;
  recoveryRows_.clear();

  const auto raw = bridge_.rawInput(composition_.session);
  const auto start = bridge_.unselectedInputStart(composition_.session);
  if (start < 0 || raw.size() < static_cast<std::uint64_t>(start)) return {};
  const auto digits = raw.substr(static_cast<std::size_t>(start));
  if (digits.size() < shortestDigits || digits.size() > longestDigits || !NineKeySpelling::isCode(digits)) return {};

  // Opened only when a prefix was not probed before in this composition.
  bool sessionFailed = false;
  const auto probePrefix = [&](const std::string& prefix) {
    return probes_.deferrableRows(ProbeRowMemory::Kind::ninePrediction, prefix, rowsPerPrefix,
                        [&](std::int64_t limit, std::vector<ProbeRowMemory::Row>& rows) {
                          const auto id = probes_.session(KeptProbeSessions::Kind::nineRecovery,
                                                          {{&EngineBridge::setNineKey, true},
                                                           {&EngineBridge::setPrivate, true},
                                                           {&EngineBridge::setAsciiMode, false}});
                          sessionFailed = id == 0;
                          if (sessionFailed) return ProbeRowMemory::Outcome::unavailable;
                          if (!bridge_.setPredictionInput(id, prefix)) return ProbeRowMemory::Outcome::refused;
                          rows = ProbeSession::rowsOf(bridge_, id, limit);
                          return ProbeRowMemory::Outcome::read;
                        });
  };
  for (const auto length : recoveryLengths(digits.size())) {
    const auto prefix = digits.substr(0, length);
    const auto rows = probePrefix(prefix);
    if (sessionFailed) return {};
    if (!rows) continue;
    for (const auto& [text, reading] : *rows) {
      if (text.empty() || !reads.fullySpelled(reading) || NineKeySpelling::encode(reading) != prefix) continue;
      InputCandidate row(text, reading,
                         candidate_band::ninePartialRecovery - static_cast<std::int64_t>(recoveryRows_.size()));
      row.sourceInput = raw;
      row.generation = composition_.revision;
      row.partialCode = prefix;
      recoveryRows_.push_back(std::move(row));
    }
    if (!recoveryRows_.empty()) break;
  }
  return recoveryRows_;
}

}  // namespace quillix
