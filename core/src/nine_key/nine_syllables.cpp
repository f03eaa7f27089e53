#include <algorithm>
#include <string>
#include <vector>

#include "batch/candidate_list.h"
#include "nine_key/nine_path.h"
#include "quillix/bridge.h"
#include "runtime/bridge_state.h"
#include "runtime/rime_set_input.h"
#include "session/composition_positions.h"
#include "session/key_symbols.h"
#include "session/snapshot_refresh.h"
#include "text/byte_classes.h"
#include "text/pinyin_syllables.h"
#include "text/reading_keys.h"

namespace quillix::bridge {
namespace {

constexpr std::size_t candidateScanLimit = 256;
constexpr std::size_t candidateOfferLimit = 23;
constexpr std::size_t syllableLengthLimit = 6;

// The segment of the raw input being spelled: its letters typed so far and
// the run of digits that follows them.
struct Segment {
  std::size_t number = 0;
  std::size_t start = 0;
  std::string letters;
  std::string digits;
};

class Offers {
 public:
  Offers(std::vector<Syllable>& list, const Segment& segment) : list_(list), segment_(segment) {}

  void whole(const std::string& w) {
    if (w != normalized_reading(w) || w.size() > syllableLengthLimit || !spellsDigits(w)) return;
    const bool oneKeyLetter = segment_.letters.empty() && w.size() == 1 && segment_.digits.size() == 1;
    add(w, !oneKeyLetter);
  }

  void beginning(const std::string& b) {
    if (b.size() <= segment_.letters.size() || !spellsDigits(b)) return;
    add(b, false);
  }

 private:
  // Begins with the segment's letters and its remaining letters spell the
  // front of the segment's digits.
  bool spellsDigits(const std::string& text) const {
    if (!text.starts_with(segment_.letters)) return false;
    const std::string rest = pinyin::nine_reading(std::string_view(text).substr(segment_.letters.size()));
    return !rest.empty() && segment_.digits.starts_with(rest);
  }

  void add(const std::string& text, bool complete) {
    const bool known = std::any_of(list_.begin(), list_.end(), [&](const Syllable& e) { return e.text == text; });
    if (!known) list_.push_back({text, segment_.start, text.size(), complete});
  }

  std::vector<Syllable>& list_;
  const Segment& segment_;
};

// Where the unselected input begins: the raw input's tail that spells the
// preedit's unselected digits.
std::uint64_t unselectedStart(const Snapshot& s, const std::string& preedit, std::size_t selection) {
  if (selection == 0) return 0;
  const std::string tail = pinyin::nine_reading(std::string_view(preedit).substr(selection));
  if (tail.empty()) return noPosition;
  return matchKeyBackwards(s.raw_input, tail, nineReadingKey);
}

bool findSegment(const std::string& raw, std::size_t from, Segment& segment) {
  segment.start = from;
  std::size_t at = from;
  while (at < raw.size() && !keypadDigit(raw[at])) {
    if (raw[at] == '\'') {
      ++segment.number;
      segment.start = at + 1;
    }
    ++at;
  }
  if (at == raw.size()) return false;
  std::size_t end = at;
  while (end < raw.size() && keypadDigit(raw[end])) ++end;
  segment.digits = raw.substr(at, end - at);
  segment.letters = raw.substr(segment.start, at - segment.start);
  return std::all_of(segment.letters.begin(), segment.letters.end(), lowerLetter);
}

std::vector<std::string> commentWords(std::string comment) {
  std::replace(comment.begin(), comment.end(), '\'', ' ');
  std::vector<std::string> words;
  std::string word;
  for (char c : comment) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

void offerFromCandidates(std::uint64_t session, std::vector<Syllable>& list, const Segment& segment, Offers& offers) {
  auto candidates = CandidateList::fromStart(state().api, session);
  StreamCandidate row;
  for (std::size_t seen = 0; seen < candidateScanLimit && list.size() <= candidateOfferLimit && candidates.next(row);
       ++seen) {
    const auto words = commentWords(row.comment);
    if (segment.number < words.size()) offers.whole(words[segment.number]);
  }
}

void offerFromTable(const Segment& segment, Offers& offers) {
  for (const auto& syllable : pinyin_syllables) offers.whole(std::string(syllable));
  const std::size_t typed = segment.letters.size();
  for (const auto& entry : pinyin_syllables) {
    const std::string syllable(entry);
    if (syllable.size() > typed) offers.beginning(syllable.substr(0, typed + 1));
    if (syllable.size() > typed + segment.digits.size()) offers.beginning(syllable.substr(0, typed + segment.digits.size()));
  }
}

bool caretAtEnd(std::uint64_t session, const Snapshot& s) {
  return rime()->get_caret_pos(session) == s.raw_input.size();
}

bool replaceInputAndGoToEnd(std::uint64_t session, const std::string& input) {
  if (!rimeSetInput(session, input)) return false;
  rime()->process_key(session, keys::end, 0);
  return true;
}

}  // namespace
}  // namespace quillix::bridge

using namespace quillix::bridge;

extern "C" uint64_t qx_nine_syllable_count(uint64_t session) {
  auto lock = holdGate();
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr) return 0;
  s->syllables.clear();
  if (!s->nine_key || s->raw_input.empty() || !caretAtEnd(session, *s)) return 0;

  RimeApi* api = state().api;
  RIME_STRUCT(RimeContext, context);
  if (!api->get_context(session, &context)) return 0;
  const std::string preedit = context.composition.preedit != nullptr ? context.composition.preedit : "";
  const auto selection = static_cast<std::size_t>(std::max(context.composition.sel_start, 0));
  api->free_context(&context);
  if (preedit.size() < selection) return 0;

  const std::uint64_t start = unselectedStart(*s, preedit, selection);
  Segment segment;
  if (start == noPosition || !findSegment(s->raw_input, start, segment)) return 0;

  Offers offers(s->syllables, segment);
  offerFromCandidates(session, s->syllables, segment, offers);
  offerFromTable(segment, offers);
  std::stable_sort(s->syllables.begin(), s->syllables.end(), [](const Syllable& a, const Syllable& b) {
    if (a.complete != b.complete) return a.complete;
    return a.length > b.length;
  });
  return s->syllables.size();
}

extern "C" const char* qx_nine_syllable_text(uint64_t session, uint64_t index) {
  auto lock = holdGate();
  const Snapshot* s = findSnapshot(session);
  if (s == nullptr || index >= s->syllables.size()) return "";
  return s->syllables[index].text.c_str();
}

extern "C" int qx_nine_select_syllable(uint64_t session, uint64_t index) {
  auto lock = holdGate();
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr || index >= s->syllables.size() || !caretAtEnd(session, *s)) return 0;
  const Syllable entry = s->syllables[index];
  const std::string old = s->raw_input;
  std::string rest = old.substr(std::min<std::size_t>(old.size(), entry.start + entry.length));
  if (entry.complete && rest.starts_with('\'')) rest.erase(0, 1);
  const std::string taken = old.substr(0, entry.start) + entry.text + (entry.complete ? "'" : "") + rest;
  if (!replaceInputAndGoToEnd(session, taken)) return 0;
  s->syllable_undo.push_back({old, taken, s->nine_path.reading, s->nine_path.keys, s->nine_path.text,
                              s->nine_path_prefix, s->nine_path_valid});
  s->nine_path.clear();
  s->nine_path_valid = false;
  refresh(session);
  return 1;
}

extern "C" int qx_nine_can_undo_syllable(uint64_t session) {
  auto lock = holdGate();
  const Snapshot* s = liveSnapshot(session);
  if (s == nullptr || !caretAtEnd(session, *s) || s->syllable_undo.empty()) return 0;
  return s->raw_input.starts_with(s->syllable_undo.back().input_after) ? 1 : 0;
}

extern "C" int qx_nine_undo_syllable(uint64_t session) {
  auto lock = holdGate();
  if (qx_nine_can_undo_syllable(session) == 0) return 0;
  Snapshot* s = findSnapshot(session);
  const SyllableUndo top = s->syllable_undo.back();
  const std::string restored = top.input_before + s->raw_input.substr(top.input_after.size());
  if (!replaceInputAndGoToEnd(session, restored)) return 0;
  s->syllable_undo.pop_back();
  s->nine_path.reading = top.path_reading;
  s->nine_path.keys = top.path_keys;
  s->nine_path.text = top.path_text;
  s->nine_path_prefix = top.path_prefix;
  s->nine_path_valid = top.path_valid;
  refresh(session);
  return 1;
}
