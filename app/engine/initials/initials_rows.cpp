#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

#include "app/engine/initials/initials_rows.h"

#include "app/engine/rows/probe_session.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "kit/lexicon/pinyin/pinyin_input_match.h"
#include "kit/lexicon/text_characters.h"

namespace quillix {
namespace {

constexpr std::int64_t spelledRowsChecked = 32;
constexpr std::size_t repeatedKeyProbeLength = 8;
constexpr std::size_t probeLength = 16;
constexpr std::int64_t firstProbeRows = 32;
constexpr std::int64_t cutProbeRows = 64;
constexpr std::int64_t typedLetterRows = 32;
constexpr std::size_t shortestCut = 2;
constexpr std::size_t longestCut = 8;
constexpr std::size_t longestSuffixInput = 16;
constexpr std::size_t mostAssemblyCuts = 5;
constexpr std::int64_t suffixRows = 6;
constexpr std::size_t headsForFirstSuffix = 64;
constexpr std::size_t headsForOtherSuffixes = 16;
constexpr std::size_t mostInitialsRows = 512;

std::size_t leadingRun(const std::string& text) {
  if (text.empty()) return 0;
  const auto end = std::find_if(text.begin(), text.end(), [&](char c) { return c != text.front(); });
  return static_cast<std::size_t>(end - text.begin());
}

std::size_t initialsLength(const InputCandidate& row) { return row.initialsInput ? row.initialsInput->size() : 0; }

bool holds(const std::vector<InputCandidate>& rows, const std::string& text, const std::string& initials) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const InputCandidate& row) { return row.text == text && row.initialsInput == initials; });
}

// The letters whose keypad key is the digit.
std::vector<char> lettersOnKey(char digit) {
  std::vector<char> letters;
  for (char letter = 'a'; letter <= 'z'; ++letter)
    if (NineKeySpelling::encode(std::string(1, letter)) == std::string(1, digit)) letters.push_back(letter);
  return letters;
}

}  // namespace

std::vector<InputCandidate> InitialsRows::rows(const SourceReads& reads) {
  if (!reads.usable || composition_.englishInput || !bridge_.cursorAtEnd(composition_.session)) return {};
  const auto raw = bridge_.rawInput(composition_.session);
  if (!composition_.nineKeyInput) {
    auto rare = rareCompletions_.rows(reads);
    if (!rare.empty()) return rare;
    if (leadingRun(raw) <= 1) return {};
    const auto top = reads.bridgeRows(spelledRowsChecked);
    if (std::any_of(top.begin(), top.end(),
                    [&](const InputCandidate& row) { return PinyinInputMatch::isFullSpelling(raw, row.comment); }))
      return {};
  } else if (!reads.bridgeRows(1).empty()) {
    // Digits the bridge reads are tried only as a doubled key or as the
    // repeated 4 of laughter.
    const bool doubledKey = raw.size() == 2 && raw[0] == raw[1];
    if (!doubledKey && !raw.starts_with("44")) return {};
  }
  if (initialsRevision_ == composition_.revision) return initialsRows_;
  initialsRevision_ = composition_.revision;
  initialsRows_.clear();

  auto start = bridge_.unselectedInputStart(composition_.session);
  if (start < 0) {
    if (composition_.nineKeyInput || !bridge_.selectedPrefix(composition_.session).empty()) return {};
    start = 0;
  }
  if (raw.size() < static_cast<std::uint64_t>(start)) return {};
  const auto tail = raw.substr(static_cast<std::size_t>(start));
  if (tail.size() < 2) return {};
  std::string code;
  if (composition_.nineKeyInput) {
    if (!NineKeySpelling::isCode(tail)) return {};
    code = tail;
  } else {
    if (!std::all_of(tail.begin(), tail.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return {};
    const auto encoded = NineKeySpelling::encode(tail);
    if (!encoded) return {};
    code = *encoded;
  }

  const auto run = leadingRun(tail);
  const auto length = run == tail.size() ? repeatedKeyProbeLength : probeLength;
  const auto probeCode = code.substr(0, length);
  const auto probeTail = tail.substr(0, length);
  const auto made = [&](const std::string& text, const std::string& reading, std::int64_t index,
                        std::string initials) {
    InputCandidate row(text, reading, index);
    row.sourceInput = raw;
    row.generation = composition_.revision;
    row.initialsInput = std::move(initials);
    return row;
  };
  const auto nextIndex = [&] { return candidate_band::nineInitials - static_cast<std::int64_t>(initialsRows_.size()); };

  // Probes of the initials schema; the session opens at the first input
  // this composition has not probed and stays open while it lasts.
  const auto probeInitials = [&](const std::string& digits, std::int64_t limit) {
    return probes_.rows(ProbeRowMemory::Kind::nineInitials, digits, limit,
                        [&](std::int64_t wanted, std::vector<ProbeRowMemory::Row>& rows) {
                          const auto id = probes_.session(KeptProbeSessions::Kind::nineInitials, true);
                          if (id == 0) return ProbeRowMemory::Outcome::unavailable;
                          if (probes_.markUsed(KeptProbeSessions::Kind::nineInitials)) bridge_.clear(id);
                          if (!bridge_.setNineInitialsProbeInput(id, digits)) return ProbeRowMemory::Outcome::refused;
                          rows = ProbeSession::rowsOf(bridge_, id, wanted);
                          return ProbeRowMemory::Outcome::read;
                        });
  };
  const auto first = probeInitials(probeCode, firstProbeRows);
  if (!first) return {};
  for (const auto& row : *first) {
    if (!reads.readsEveryCharacter(row.text, row.reading)) continue;
    const auto consumed = PinyinInputMatch::consumedPrefix(probeTail, row.reading, composition_.nineKeyInput).value_or(0);
    if (consumed < 1) continue;
    initialsRows_.push_back(made(row.text, row.reading, nextIndex(), probeTail.substr(0, consumed)));
  }

  // A run of one key followed by other keys is cut at the run and one short
  // of it, so that its front is read as a reduplicated word.
  std::vector<std::size_t> cuts;
  if (run < tail.size())
    for (const auto cut : {run - 1, run})
      if (cut >= shortestCut && cut <= longestCut) cuts.push_back(cut);
  const auto consumesExactly = [&](const std::string& reading, std::size_t cut) {
    return PinyinInputMatch::consumedPrefix(tail.substr(0, cut), reading, composition_.nineKeyInput) == cut;
  };

  std::vector<InputCandidate> typed;
  if (!cuts.empty()) {
    // The first probe's session reads the cuts too, which saves setting up
    // another session in the initials schema.
    for (const auto cut : cuts) {
      const auto rows = probeInitials(code.substr(0, cut), cutProbeRows);
      if (!rows) continue;
      const auto initialsOfCut = tail.substr(0, cut);
      for (const auto& row : *rows) {
        if (!reads.readsEveryCharacter(row.text, row.reading) || !consumesExactly(row.reading, cut)) continue;
        if (holds(initialsRows_, row.text, initialsOfCut)) continue;
        initialsRows_.push_back(made(row.text, row.reading, nextIndex(), initialsOfCut));
      }
    }

    const auto letters = composition_.nineKeyInput ? lettersOnKey(tail.front()) : std::vector<char>{tail.front()};
    const auto probeLetters = [&](const std::string& presses) {
      return probes_.rows(ProbeRowMemory::Kind::typedLetters, presses, typedLetterRows,
                          [&](std::int64_t wanted, std::vector<ProbeRowMemory::Row>& rows) {
                            const auto id = probes_.session(KeptProbeSessions::Kind::typedLetters, false);
                            if (id == 0) return ProbeRowMemory::Outcome::unavailable;
                            bridge_.clear(id);
                            for (const auto letter : presses) bridge_.processKey(id, letter, 0);
                            rows = ProbeSession::rowsOf(bridge_, id, wanted);
                            return ProbeRowMemory::Outcome::read;
                          });
    };
    for (const auto cut : cuts) {
      for (const auto letter : letters) {
        const auto rows = probeLetters(std::string(cut, letter));
        if (!rows) break;
        const auto initialsOfCut = tail.substr(0, cut);
        for (const auto& row : *rows) {
          if (!reads.readsEveryCharacter(row.text, row.reading) || !consumesExactly(row.reading, cut)) continue;
          if (holds(initialsRows_, row.text, initialsOfCut) || holds(typed, row.text, initialsOfCut)) continue;
          const auto index = candidate_band::pinyinInitials - static_cast<std::int64_t>(typed.size());
          typed.push_back(made(row.text, row.reading, index, initialsOfCut));
        }
      }
    }
  }

  assemble(tail, code, cuts, typed, reads);
  std::move(typed.begin(), typed.end(), std::back_inserter(initialsRows_));

  const bool allFours = composition_.nineKeyInput && std::all_of(tail.begin(), tail.end(), [](char c) { return c == '4'; });
  // Each row's repetition is found once, not at every comparison.
  std::vector<std::pair<bool, InputCandidate>> ordered;
  ordered.reserve(initialsRows_.size());
  for (auto& row : initialsRows_) ordered.emplace_back(allFours && isRepeatedText(row.text), std::move(row));
  std::stable_sort(ordered.begin(), ordered.end(), [&](const auto& ra, const auto& rb) {
    if (ra.first != rb.first) return ra.first;
    const auto& a = ra.second;
    const auto& b = rb.second;
    const bool ca = initialsLength(a) == tail.size();
    const bool cb = initialsLength(b) == tail.size();
    if (ca != cb) return ca;
    if (ca && a.initialsSuffix != b.initialsSuffix) return a.initialsSuffix > b.initialsSuffix;
    return a.index > b.index;
  });
  initialsRows_.clear();
  for (auto& entry : ordered) initialsRows_.push_back(std::move(entry.second));
  return initialsRows_;
}

void InitialsRows::assemble(const std::string& tail, const std::string& code,
                            const std::vector<std::size_t>& cutLengths, const std::vector<InputCandidate>& typed,
                            const SourceReads& reads) {
  std::vector<InputCandidate> heads;
  for (const auto& row : initialsRows_)
    if (initialsLength(row) < tail.size()) heads.push_back(row);
  heads.insert(heads.end(), typed.begin(), typed.end());

  std::vector<std::size_t> lengths;
  for (const auto& head : heads)
    if (tail.size() - initialsLength(head) <= longestSuffixInput) lengths.push_back(initialsLength(head));
  std::stable_sort(lengths.begin(), lengths.end(), std::greater<>());
  lengths.insert(lengths.begin(), cutLengths.begin(), cutLengths.end());
  std::vector<std::size_t> cuts;
  for (const auto length : lengths)
    if (cuts.size() < mostAssemblyCuts && std::find(cuts.begin(), cuts.end(), length) == cuts.end())
      cuts.push_back(length);

  // Every complete syllable has a vowel, so pinyin letters without one
  // spell no suffix; no session is opened for them.
  const auto hasVowel = [](const std::string& letters) { return letters.find_first_of("aeiouv") != std::string::npos; };
  const bool onlyVoweled = !composition_.nineKeyInput && !completeSyllables_.empty() &&
                           std::all_of(completeSyllables_.begin(), completeSyllables_.end(), hasVowel);
  const auto spellsNothing = [&](const std::string& letters) { return onlyVoweled && !hasVowel(letters); };
  // Heads by cut, reduplicated ones first: they are what the doubled keys
  // asked for.
  const auto headsOfCut = [&](std::size_t cut) {
    std::vector<std::pair<const InputCandidate*, bool>> found;
    for (const auto& head : heads)
      if (initialsLength(head) == cut) found.emplace_back(&head, isRepeatedText(head.text));
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      if (a.second != b.second) return a.second;
      return a.first->index > b.first->index;
    });
    if (found.size() > headsForFirstSuffix) found.resize(headsForFirstSuffix);
    return found;
  };
  // The first row of each text that reads the whole tail, for joined texts
  // made again.
  std::unordered_map<std::string, std::size_t> wholeTail;
  for (std::size_t i = 0; i < initialsRows_.size(); ++i)
    if (initialsRows_[i].initialsInput == tail) wholeTail.emplace(initialsRows_[i].text, i);

  bool suffixesFailed = false;
  for (const auto cut : cuts) {
    const auto restTail = tail.substr(cut);
    const auto restCode = code.substr(cut);
    if (spellsNothing(restTail)) continue;
    const auto rows = probes_.rows(ProbeRowMemory::Kind::ninePrediction, restCode, suffixRows,
                                   [&](std::int64_t limit, std::vector<ProbeRowMemory::Row>& read) {
                                     const auto id = probes_.session(KeptProbeSessions::Kind::ninePrediction, true);
                                     if (id == 0) {
                                       suffixesFailed = true;
                                       return ProbeRowMemory::Outcome::unavailable;
                                     }
                                     if (!bridge_.setPredictionInput(id, restCode))
                                       return ProbeRowMemory::Outcome::refused;
                                     read = ProbeSession::rowsOf(bridge_, id, limit);
                                     return ProbeRowMemory::Outcome::read;
                                   });
    if (suffixesFailed) return;
    if (!rows) continue;
    const auto cutHeads = headsOfCut(cut);
    for (std::size_t u = 0; u < rows->size(); ++u) {
      const auto& suffix = (*rows)[u];
      if (!reads.readsEveryCharacter(suffix.text, suffix.reading)) continue;
      if (NineKeySpelling::encode(suffix.reading) != restCode) continue;
      if (!composition_.nineKeyInput && !PinyinInputMatch::isFullSpelling(restTail, suffix.reading)) continue;
      const auto used = std::min(cutHeads.size(), u == 0 ? headsForFirstSuffix : headsForOtherSuffixes);
      for (std::size_t h = 0; h < used; ++h) {
        const auto& [head, repeated] = cutHeads[h];
        auto text = head->text + suffix.text;
        const std::int64_t weight = repeated ? static_cast<std::int64_t>(restTail.size()) : 0;
        if (const auto same = wholeTail.find(text); same != wholeTail.end()) {
          auto& kept = initialsRows_[same->second].initialsSuffix;
          kept = std::max(kept, weight);
          continue;
        }
        wholeTail.emplace(text, initialsRows_.size());
        InputCandidate row(std::move(text), head->comment + " " + suffix.reading,
                           candidate_band::nineInitials - static_cast<std::int64_t>(initialsRows_.size()));
        row.sourceInput = head->sourceInput;
        row.generation = composition_.revision;
        row.initialsInput = tail;
        row.initialsSuffix = weight;
        initialsRows_.push_back(std::move(row));
        if (initialsRows_.size() == mostInitialsRows) return;
      }
    }
  }
}

}  // namespace quillix
