#include "kit/lexicon/personal/personal_lexicon.h"

#include <algorithm>

#include "kit/learning/text/canonical_text.h"
#include "kit/learning/text/white_space.h"
#include "platform/text/unicode.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

// Word readings spell ü as v, also in the two syllables written with u.
std::string normalizedWordTrigger(const std::string& trigger) {
  std::string result;
  std::size_t start = 0;
  while (start <= trigger.size()) {
    auto end = std::min(trigger.find(' ', start), trigger.size());
    auto syllable = std::string_view(trigger).substr(start, end - start);
    if (start > 0) result.push_back(' ');
    result.append(syllable == "lue" ? "lve" : syllable == "nue" ? "nve" : syllable);
    start = end + 1;
  }
  return result;
}

}  // namespace

std::string PersonalLexicon::normalized(std::string_view trigger) {
  // Bytes that are no UTF-8 stay as they are, for validation to refuse.
  if (!text::isValidUtf8(trigger)) return std::string(trigger);
  std::u32string result;
  std::u32string piece;
  auto endPiece = [&] {
    if (piece.empty()) return;
    if (!result.empty()) result.push_back(U' ');
    result += piece;
    piece.clear();
  };
  // Composed first, so that a decomposed ü is replaced as well.
  for (char32_t scalar : text::scalars(text::nfc(text::lowercased(trigger)))) {
    if (scalar == U'\'' || isWhiteSpace(scalar)) {
      endPiece();
    } else {
      piece.push_back(scalar == U'ü' ? U'v' : scalar);
    }
  }
  endPiece();
  return text::utf8(result);
}

PersonalLexicon::Entry PersonalLexicon::normalizedEntry(const Entry& entry) {
  Entry result = entry;
  result.trigger = normalized(entry.trigger);
  if (result.kind == Kind::word) result.trigger = normalizedWordTrigger(result.trigger);
  return result;
}

void PersonalLexicon::upsert(const Entry& entry, const Syllables* syllables) {
  Entry stored = normalizedEntry(entry);
  PersonalLexicon candidate{version, entries, std::nullopt};
  auto held = std::find_if(candidate.entries.begin(), candidate.entries.end(),
                           [&](const Entry& e) { return e.id == entry.id; });
  if (held != candidate.entries.end()) {
    *held = std::move(stored);
  } else {
    candidate.entries.push_back(std::move(stored));
  }
  candidate.validate(syllables);
  *this = std::move(candidate);
}

void PersonalLexicon::remove(const encoding::Uuid& id) {
  synchronization.reset();
  std::erase_if(entries, [&](const Entry& e) { return e.id == id; });
}

void PersonalLexicon::merge(const PersonalLexicon& other, const Syllables* syllables) {
  other.validate(syllables);
  PersonalLexicon candidate{version, entries, std::nullopt};
  for (const auto& incoming : other.entries) {
    bool known = std::any_of(candidate.entries.begin(), candidate.entries.end(), [&](const Entry& e) {
      return e.id == incoming.id || (e.kind == incoming.kind && canonicallyEqual(e.trigger, incoming.trigger) &&
                                     canonicallyEqual(e.text, incoming.text));
    });
    if (!known) candidate.entries.push_back(incoming);
  }
  candidate.validate(syllables);
  *this = std::move(candidate);
}

}  // namespace quillix
