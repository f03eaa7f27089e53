#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "app/engine/native_engine.h"
#include "app/engine/rows/reading_identity.h"
#include "kit/learning/model/learning_entry.h"
#include "kit/lexicon/context/sentence_context_window.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "kit/lexicon/pinyin/pinyin_input_match.h"
#include "kit/lexicon/text_characters.h"

namespace quillix {
namespace {

constexpr std::uint64_t commonFrequency = 3000;
constexpr std::uint64_t commonCharacterFrequency = 5000;
constexpr std::uint64_t uncommonFrequency = 200;
constexpr double plausibleScore = -3.5;
constexpr double scorableByContext = -11;
constexpr double contextLift = 1.5;
constexpr double usableContextWeight = 0.5;
constexpr std::size_t shortWordCharacters = 4;

}  // namespace

std::uint64_t NativeEngine::prior(const std::string& text) const {
  return commonWords_ ? commonWords_->frequency(text) : 0;
}

double NativeEngine::plainScore(const std::string& text) {
  return languageModelReady_ ? bridge_.languageScore("", text) : std::nan("");
}

std::vector<InputCandidate> NativeEngine::repeatedKeyOrder(std::vector<InputCandidate> rows) {
  if (!composition_.nineKeyInput) return rows;
  const auto raw = bridge_.rawInput(composition_.session);
  const auto keys = charactersOf(raw);
  if (!isRepeatedText(raw)) return rows;

  const auto spellsInput = [&](const InputCandidate& row) { return NineKeySpelling::encode(row.comment) == raw; };
  struct Keyed {
    bool preferred;
    std::uint64_t wholeInput;
    bool laughter;
    std::uint64_t repeated;
    InputCandidate row;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(rows.size());
  for (auto& row : rows) {
    const auto characters = charactersOf(row.text);
    const bool word = characters.size() >= 2;
    Keyed k{isPinned(row) || row.learnedPreference || row.personalID.has_value(), 0, false, 0, std::move(row)};
    if (keys.size() == 2 && word && (k.row.initialsInput == raw || spellsInput(k.row))) k.wholeInput = prior(k.row.text);
    if (keys.front() == "4" && word) k.laughter = std::all_of(characters.begin(), characters.end(), [](const auto& c) {
      return c == "哈";
    });
    if (isRepeatedText(k.row.text) && spellsInput(k.row))
      k.repeated = std::max(prior(k.row.text), prior(characters.front()));
    keyed.push_back(std::move(k));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.preferred != b.preferred) return a.preferred;
    if (a.wholeInput != b.wholeInput) return a.wholeInput > b.wholeInput;
    if (a.laughter != b.laughter) return a.laughter;
    return a.repeated > b.repeated;
  });
  rows.clear();
  for (auto& k : keyed) rows.push_back(std::move(k.row));
  return rows;
}

std::vector<InputCandidate> NativeEngine::commonExpressionOrder(std::vector<InputCandidate> rows) {
  const auto raw = bridge_.rawInput(composition_.session);
  const auto code = NineKeySpelling::rawCode(raw);
  if (!commonWords_ || !code) return rows;
  // The user just turned a word of these keys down: leave the order to that.
  if (rejectedHomophone(*code)) return rows;

  const auto context = SentenceContextWindow::scoringContext(modelContext().before);
  const bool contextUsable = context.weight >= usableContextWeight && !context.text.empty();

  std::map<std::string, std::vector<std::size_t>> groups;
  std::vector<std::string> order;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    if (row.index < 0 || row.personalID || row.latinInput || row.supplementaryTrigger || row.pinyinRepair ||
        row.replacementInput || row.assemblyID || row.learnedPreference)
      continue;
    if (!composition_.privacyMode && isPinned(row)) continue;
    if (charactersOf(row.text).size() < 2 || NineKeySpelling::encode(row.comment) != code) continue;
    if (!composition_.nineKeyInput && !PinyinInputMatch::isFullSpelling(raw, row.comment)) continue;
    if (!composition_.privacyMode && choices_.memory().boost(*code, row.comment, row.text, context_.ownContext()) != 0) continue;
    auto identity = readingIdentity(row.comment);
    auto& group = groups[identity];
    if (group.empty()) order.push_back(identity);
    group.push_back(i);
  }

  for (const auto& identity : order) {
    const auto& positions = groups[identity];
    if (positions.size() < 2 || prior(rows[positions.front()].text) >= commonFrequency) continue;
    std::vector<std::pair<std::int64_t, InputCandidate>> tiered;
    for (const auto position : positions) {
      auto& row = rows[position];
      const auto f = prior(row.text);
      std::int64_t tier = 0;
      if (f >= commonFrequency) {
        tier = 3;
      } else {
        const double p = plainScore(row.text);
        const auto characters = charactersOf(row.text);
        if (characters.size() <= shortWordCharacters && f >= uncommonFrequency && std::isfinite(p) &&
            p > plausibleScore &&
            std::all_of(characters.begin(), characters.end(),
                        [&](const auto& c) { return prior(c) >= commonCharacterFrequency; }))
          tier = 2;
        if (contextUsable && std::isfinite(p) && p > scorableByContext) {
          const double s = bridge_.languageScore(context.text, row.text);
          if (std::isfinite(s) && s - p >= contextLift) tier = 3;
        }
      }
      commonRows_.noteTier(row.index, tier);
      tiered.emplace_back(tier, std::move(row));
    }
    std::stable_sort(tiered.begin(), tiered.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t k = 0; k < positions.size(); ++k) rows[positions[k]] = std::move(tiered[k].second);
  }
  return rows;
}

std::vector<InputCandidate> NativeEngine::recentExpressionOrder(std::vector<InputCandidate> rows) {
  if (composition_.privacyMode || !words_.coordinator()) return rows;
  const auto snapshot = words_.coordinator()->scoreSnapshot();
  if (!snapshot.isCurrent(uptime()) || !bridge_.selectedPrefix(composition_.session).empty()) return rows;
  if (context_.replacement() && context_.replacement()->isCurrentAt(now())) return rows;

  const auto raw = bridge_.rawInput(composition_.session);
  const auto code = NineKeySpelling::rawCode(raw).value_or(raw);
  // Rows may trade places only with neighbours of one reading, length and
  // common-word tier.
  const auto identityOf = [&](const InputCandidate& row) -> std::optional<std::string> {
    if (row.index < 0 || row.personalID || row.latinInput || row.supplementaryTrigger || row.pinyinRepair ||
        row.replacementInput || row.assemblyID || row.partialCode || row.initialsInput || row.prefixCompletion ||
        row.learnedPreference || isPinned(row))
      return std::nullopt;
    const auto reading = candidateReading(row);
    if (!reading || NineKeySpelling::encode(*reading) != code) return std::nullopt;
    if (!composition_.nineKeyInput && !PinyinInputMatch::isFullSpelling(raw, *reading)) return std::nullopt;
    if (choices_.memory().boost(code, *reading, row.text, context_.ownContext()) != 0) return std::nullopt;
    std::int64_t tier;
    if (const auto noted = commonRows_.tier(row.index))
      tier = *noted;
    else
      tier = prior(row.text) >= commonFrequency ? 3 : prior(row.text) < uncommonFrequency ? 0 : 2;
    return *reading + "|" + std::to_string(charactersOf(row.text).size()) + "|" + std::to_string(tier);
  };
  const std::function<double(const InputCandidate&)> score = [&](const InputCandidate& row) {
    const auto reading = candidateReading(row);
    if (!reading) return 0.0;
    const auto found = snapshot.scores.find(LearningEntry::idOf(*reading, row.text));
    return found == snapshot.scores.end() ? 0.0 : found->second;
  };

  std::vector<std::optional<std::string>> identities;
  identities.reserve(rows.size());
  for (const auto& row : rows) identities.push_back(identityOf(row));
  std::size_t start = 0;
  while (start < rows.size()) {
    auto end = start + 1;
    while (end < rows.size() && identities[start] && identities[end] == identities[start]) ++end;
    if (end - start >= 2) {
      std::vector<InputCandidate> run(std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(start)),
                                      std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(end)));
      auto moved = RecencyCoordinator::ordered(std::move(run), score);
      std::move(moved.begin(), moved.end(), rows.begin() + static_cast<std::ptrdiff_t>(start));
    }
    start = end;
  }
  return rows;
}

}  // namespace quillix
