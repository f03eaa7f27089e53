#include "nine_key/nine_display_preedit.h"

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "batch/candidate_list.h"
#include "nine_key/nine_path.h"
#include "quillix/bridge.h"
#include "runtime/bridge_state.h"
#include "session/composition_positions.h"
#include "text/byte_classes.h"
#include "text/reading_keys.h"

namespace quillix::bridge {
namespace {

constexpr std::size_t codeLimit = 128;
constexpr std::size_t wordLimit = 128;
constexpr std::size_t candidateSearchLimit = 64;
constexpr const char* umlautU = "\xC3\xBC";
constexpr const char* ellipsis = "\xE2\x80\xA6";

class Abbreviation {
 public:
  Abbreviation(const std::vector<std::string>& words, const std::string& code) : words_(words), code_(code) {}

  std::optional<std::string> spell(std::size_t i, std::size_t pos) {
    if (pos == code_.size()) return std::string();
    if (i >= words_.size() || failed_.contains({i, pos})) return std::nullopt;
    const std::string& word = words_[i];
    const std::string wc = pinyin::nine_reading(word);
    const std::size_t remaining = code_.size() - pos;
    if (remaining < wc.size() && wc.compare(0, remaining, code_, pos, remaining) == 0) return word.substr(0, remaining);
    if (code_.compare(pos, wc.size(), wc) == 0 && !wc.empty()) {
      if (auto rest = spell(i + 1, pos + wc.size())) return joined(word, *rest);
    }
    if (!wc.empty() && wc[0] == code_[pos]) {
      if (auto rest = spell(i + 1, pos + 1)) return joined(word.substr(0, 1), *rest);
    }
    failed_.insert({i, pos});
    return std::nullopt;
  }

 private:
  static std::string joined(const std::string& front, const std::string& rest) {
    return rest.empty() ? front : front + " " + rest;
  }

  const std::vector<std::string>& words_;
  const std::string& code_;
  std::set<std::pair<std::size_t, std::size_t>> failed_;
};

std::string withUmlaut(const std::string& reading) {
  std::string out;
  for (char c : reading) {
    if (c == 'v') {
      out += umlautU;
    } else {
      out += c;
    }
  }
  return out;
}

std::string apostrophesAsSpaces(std::string text) {
  std::replace(text.begin(), text.end(), '\'', ' ');
  return text;
}

bool coversDigits(const std::string& reading, const std::string& tail) {
  return !normalized_reading(reading).empty() && !tail.empty() && pinyin::nine_reading(reading).starts_with(tail);
}

bool endsWithSpace(const std::string& text) { return !text.empty() && text.back() == ' '; }

void appendSeparator(std::string& out) {
  if (!out.empty() && !endsWithSpace(out)) out += ' ';
}

// The reading cut to as many letters as the tail has digits.
std::string cutToDigits(const std::string& reading, std::size_t digits) {
  std::string out;
  std::size_t letters = 0;
  for (char c : reading) {
    if (letters >= digits) break;
    if (c == ' ') {
      appendSeparator(out);
      continue;
    }
    out += c == 'v' ? std::string(umlautU) : std::string(1, c);
    ++letters;
  }
  return out;
}

// The preedit's letters as they stand, each run of digits shown as an ellipsis.
std::string lettersWithEllipses(const std::string& pending) {
  std::string out;
  bool inDigits = false;
  for (char c : pending) {
    if (keypadDigit(c)) {
      if (!inDigits) {
        appendSeparator(out);
        out += ellipsis;
      }
      inDigits = true;
    } else if (readingSeparator(c)) {
      appendSeparator(out);
    } else if (lowerLetter(c)) {
      out += c == 'v' ? std::string(umlautU) : std::string(1, c);
      inDigits = false;
    }
  }
  return out;
}

// A candidate reading that explains the digits, or more of their front than
// the reading in hand.
std::string searchCandidateReadings(std::uint64_t session, std::string r, const std::string& tail) {
  auto list = CandidateList::fromStart(rime(), session);
  StreamCandidate row;
  for (std::size_t seen = 0; seen < candidateSearchLimit && list.next(row); ++seen) {
    const std::string c = apostrophesAsSpaces(row.comment);
    if (coversDigits(c, tail)) return c;
    const std::string code = pinyin::nine_reading(c);
    if (!normalized_reading(c).empty() && tail.starts_with(code) && pinyin::nine_reading(r).size() < code.size()) r = c;
  }
  return r;
}

const char* nine_display_preedit(std::uint64_t session, const char* reading, bool display) {
  auto lock = holdGate();
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr) return "";
  s->display_preedit = s->preedit;
  if (!s->nine_key || s->preedit.empty()) return s->display_preedit.c_str();
  RIME_STRUCT(RimeContext, context);
  if (!rime()->get_context(session, &context)) return s->display_preedit.c_str();
  const int selectionStart = context.composition.sel_start;
  rime()->free_context(&context);
  const auto sel = static_cast<std::size_t>(std::max(selectionStart, 0));
  if (sel > s->preedit.size()) return s->display_preedit.c_str();
  const std::string head = s->preedit.substr(0, sel);
  const std::string pending = s->preedit.substr(sel);
  const std::string tail = pinyin::nine_reading(pending);
  const std::string given = reading != nullptr ? reading : "";

  const auto& path = s->nine_path;
  if (!path.text.empty() && s->nine_path_prefix == s->selected_prefix && path.keys == pending_nine_code(session) &&
      normalized_reading(given) == normalized_reading(path.reading)) {
    s->display_preedit = head + (head.empty() ? "" : " ") + withUmlaut(path.reading);
    return s->display_preedit.c_str();
  }

  std::string r = apostrophesAsSpaces(given);
  const std::string abbreviation = coversDigits(r, tail) ? std::string() : abbreviated_nine_reading(r, tail);
  if (display && !coversDigits(r, tail) && abbreviation.empty()) r = searchCandidateReadings(session, r, tail);

  std::string out;
  const std::string code = pinyin::nine_reading(r);
  if (coversDigits(r, tail)) {
    out = cutToDigits(r, tail.size());
  } else if (!abbreviation.empty()) {
    out = abbreviation;
  } else if (!normalized_reading(r).empty() && !code.empty() && tail.starts_with(code)) {
    out = r + " " + ellipsis;
  } else {
    out = lettersWithEllipses(pending);
  }
  while (endsWithSpace(out)) out.pop_back();
  s->display_preedit = head + (!head.empty() && !out.empty() ? " " : "") + out;
  return s->display_preedit.c_str();
}

}  // namespace

std::string abbreviated_nine_reading(const std::string& reading, const std::string& code) {
  if (code.empty() || code.size() > codeLimit) return {};
  std::vector<std::string> words;
  std::istringstream split(reading);
  for (std::string word; split >> word;) {
    if (word != normalized_reading(word)) return {};
    words.push_back(word);
  }
  if (words.empty() || words.size() > wordLimit) return {};
  Abbreviation solver(words, code);
  return solver.spell(0, 0).value_or(std::string());
}

}  // namespace quillix::bridge

extern "C" const char* qx_nine_display_preedit(uint64_t session, const char* reading) {
  return quillix::bridge::nine_display_preedit(session, reading, true);
}

extern "C" const char* qx_nine_readable_preedit(uint64_t session, const char* reading) {
  return quillix::bridge::nine_display_preedit(session, reading, false);
}
