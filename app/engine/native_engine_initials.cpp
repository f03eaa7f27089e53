#include <algorithm>
#include <optional>
#include <utility>

#include "app/engine/native_engine.h"
#include "app/engine/probe_session.h"
#include "kit/lexicon/nine_key_spelling.h"
#include "kit/lexicon/pinyin_input_match.h"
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

bool NativeEngine::readsEveryCharacter(const std::string& text, const std::string& reading) const {
  return !text.empty() && fullySpelled(reading) && readingParts(reading).size() == charactersOf(text).size();
}

std::vector<InputCandidate> NativeEngine::initialsCandidates() {
  if (!isUsable() || englishInput_ || !bridge_.cursorAtEnd(session_)) return {};
  const auto raw = bridge_.rawInput(session_);
  if (!nineKeyInput_) {
    auto rare = rareFullSpellingCompletions();
    if (!rare.empty()) return rare;
    if (leadingRun(raw) <= 1) return {};
    const auto top = nativeBatch(0, spelledRowsChecked);
    if (std::any_of(top.begin(), top.end(),
                    [&](const InputCandidate& row) { return PinyinInputMatch::isFullSpelling(raw, row.comment); }))
      return {};
  } else if (!nativeBatch(0, 1).empty()) {
    // Digits the bridge reads are tried only as a doubled key or as the
    // repeated 4 of laughter.
    const bool doubledKey = raw.size() == 2 && raw[0] == raw[1];
    if (!doubledKey && !raw.starts_with("44")) return {};
  }
  if (initialsRevision_ == revision_) return initialsRows_;
  initialsRevision_ = revision_;
  initialsRows_.clear();

  auto start = bridge_.unselectedInputStart(session_);
  if (start < 0) {
    if (nineKeyInput_ || !bridge_.selectedPrefix(session_).empty()) return {};
    start = 0;
  }
  if (raw.size() < static_cast<std::uint64_t>(start)) return {};
  const auto tail = raw.substr(static_cast<std::size_t>(start));
  if (tail.size() < 2) return {};
  std::string code;
  if (nineKeyInput_) {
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
  const auto made = [&](std::string text, std::string reading, std::int64_t index, std::string initials) {
    InputCandidate row(std::move(text), std::move(reading), index);
    row.sourceInput = raw;
    row.generation = revision_;
    row.initialsInput = std::move(initials);
    return row;
  };
  const auto nextIndex = [&] { return candidate_band::nineInitials - static_cast<std::int64_t>(initialsRows_.size()); };

  // The first probe stays open until the source returns.
  ProbeSession initials(bridge_, true);
  if (initials.id() == 0 || !bridge_.setNineInitialsProbeInput(initials.id(), probeCode)) return {};
  for (auto& row : initials.rows(firstProbeRows)) {
    if (!readsEveryCharacter(row.text, row.reading)) continue;
    const auto consumed = PinyinInputMatch::consumedPrefix(probeTail, row.reading, nineKeyInput_).value_or(0);
    if (consumed < 1) continue;
    initialsRows_.push_back(made(std::move(row.text), std::move(row.reading), nextIndex(), probeTail.substr(0, consumed)));
  }

  // A run of one key followed by other keys is cut at the run and one short
  // of it, so that its front is read as a reduplicated word.
  std::vector<std::size_t> cuts;
  if (run < tail.size())
    for (const auto cut : {run - 1, run})
      if (cut >= shortestCut && cut <= longestCut) cuts.push_back(cut);
  const auto consumesExactly = [&](const std::string& reading, std::size_t cut) {
    return PinyinInputMatch::consumedPrefix(tail.substr(0, cut), reading, nineKeyInput_) == cut;
  };

  std::vector<InputCandidate> typed;
  if (!cuts.empty()) {
    // The first probe's rows are read: it reads the cuts too, which saves
    // setting up another session in the initials schema.
    for (const auto cut : cuts) {
      bridge_.clear(initials.id());
      if (!bridge_.setNineInitialsProbeInput(initials.id(), code.substr(0, cut))) continue;
      const auto initialsOfCut = tail.substr(0, cut);
      for (auto& row : initials.rows(cutProbeRows)) {
        if (!readsEveryCharacter(row.text, row.reading) || !consumesExactly(row.reading, cut)) continue;
        if (holds(initialsRows_, row.text, initialsOfCut)) continue;
        initialsRows_.push_back(made(std::move(row.text), std::move(row.reading), nextIndex(), initialsOfCut));
      }
    }

    const auto letters = nineKeyInput_ ? lettersOnKey(tail.front()) : std::vector<char>{tail.front()};
    ProbeSession letterSession(bridge_, false);
    for (const auto cut : cuts) {
      for (const auto letter : letters) {
        if (letterSession.id() == 0) break;
        bridge_.clear(letterSession.id());
        for (std::size_t press = 0; press < cut; ++press) bridge_.processKey(letterSession.id(), letter, 0);
        const auto initialsOfCut = tail.substr(0, cut);
        for (auto& row : letterSession.rows(typedLetterRows)) {
          if (!readsEveryCharacter(row.text, row.reading) || !consumesExactly(row.reading, cut)) continue;
          if (holds(initialsRows_, row.text, initialsOfCut) || holds(typed, row.text, initialsOfCut)) continue;
          const auto index = candidate_band::pinyinInitials - static_cast<std::int64_t>(typed.size());
          typed.push_back(made(std::move(row.text), std::move(row.reading), index, initialsOfCut));
        }
      }
    }
  }

  assembleInitials(tail, code, cuts, typed);
  std::move(typed.begin(), typed.end(), std::back_inserter(initialsRows_));

  const bool allFours = nineKeyInput_ && std::all_of(tail.begin(), tail.end(), [](char c) { return c == '4'; });
  std::stable_sort(initialsRows_.begin(), initialsRows_.end(), [&](const InputCandidate& a, const InputCandidate& b) {
    if (allFours) {
      const bool ra = isRepeatedText(a.text);
      const bool rb = isRepeatedText(b.text);
      if (ra != rb) return ra;
    }
    const bool ca = initialsLength(a) == tail.size();
    const bool cb = initialsLength(b) == tail.size();
    if (ca != cb) return ca;
    if (ca && a.initialsSuffix != b.initialsSuffix) return a.initialsSuffix > b.initialsSuffix;
    return a.index > b.index;
  });
  return initialsRows_;
}

void NativeEngine::assembleInitials(const std::string& tail, const std::string& code,
                                    const std::vector<std::size_t>& cutLengths,
                                    const std::vector<InputCandidate>& typed) {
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
  const bool onlyVoweled = !nineKeyInput_ && !completeSyllables_.empty() &&
                           std::all_of(completeSyllables_.begin(), completeSyllables_.end(), hasVowel);
  const auto spellsNothing = [&](const std::string& letters) { return onlyVoweled && !hasVowel(letters); };
  std::optional<ProbeSession> suffixes;
  for (const auto cut : cuts) {
    const auto restTail = tail.substr(cut);
    const auto restCode = code.substr(cut);
    if (spellsNothing(restTail)) continue;
    if (!suffixes) suffixes.emplace(bridge_, true);
    if (suffixes->id() == 0) return;
    if (!bridge_.setPredictionInput(suffixes->id(), restCode)) continue;
    std::vector<InputCandidate> cutHeads;
    for (const auto& head : heads)
      if (initialsLength(head) == cut) cutHeads.push_back(head);
    // Reduplicated heads first: they are what the doubled keys asked for.
    std::stable_sort(cutHeads.begin(), cutHeads.end(), [](const InputCandidate& a, const InputCandidate& b) {
      const bool ra = isRepeatedText(a.text);
      const bool rb = isRepeatedText(b.text);
      if (ra != rb) return ra;
      return a.index > b.index;
    });
    if (cutHeads.size() > headsForFirstSuffix) cutHeads.erase(cutHeads.begin() + headsForFirstSuffix, cutHeads.end());

    const auto rows = suffixes->rows(suffixRows);
    for (std::size_t u = 0; u < rows.size(); ++u) {
      const auto& suffix = rows[u];
      if (!readsEveryCharacter(suffix.text, suffix.reading)) continue;
      if (NineKeySpelling::encode(suffix.reading) != restCode) continue;
      if (!nineKeyInput_ && !PinyinInputMatch::isFullSpelling(restTail, suffix.reading)) continue;
      const auto used = std::min(cutHeads.size(), u == 0 ? headsForFirstSuffix : headsForOtherSuffixes);
      for (std::size_t h = 0; h < used; ++h) {
        const auto& head = cutHeads[h];
        auto text = head.text + suffix.text;
        const std::int64_t weight = isRepeatedText(head.text) ? static_cast<std::int64_t>(restTail.size()) : 0;
        const auto same = std::find_if(initialsRows_.begin(), initialsRows_.end(), [&](const InputCandidate& row) {
          return row.text == text && row.initialsInput == tail;
        });
        if (same != initialsRows_.end()) {
          same->initialsSuffix = std::max(same->initialsSuffix, weight);
          continue;
        }
        InputCandidate row(std::move(text), head.comment + " " + suffix.reading,
                           candidate_band::nineInitials - static_cast<std::int64_t>(initialsRows_.size()));
        row.sourceInput = head.sourceInput;
        row.generation = revision_;
        row.initialsInput = tail;
        row.initialsSuffix = weight;
        initialsRows_.push_back(std::move(row));
        if (initialsRows_.size() == mostInitialsRows) return;
      }
    }
  }
}

}  // namespace quillix
