#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "filter/mainland_filter.h"
#include "filter/mainland_tables.h"
#include "nine_key/nine_path.h"
#include "quillix/bridge.h"
#include "runtime/bridge_state.h"
#include "session/composition_positions.h"
#include "text/byte_classes.h"
#include "text/pinyin_syllables.h"

namespace quillix::bridge {
namespace {

constexpr std::size_t readingLimit = 512;
constexpr std::size_t mappedCodeLimit = 130;
constexpr std::size_t visibleTextLimit = 1024;
constexpr std::uint64_t mappedDistanceLimit = 2;

bool knownSyllable(const std::string& part) {
  return std::find(std::begin(pinyin_syllables), std::end(pinyin_syllables), part) != std::end(pinyin_syllables);
}

std::string joinParts(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (!joined.empty()) joined += ' ';
    joined += part;
  }
  return joined;
}

// Whether a reading's syllables go on from all of the path's syllables.
bool extendsPath(const pinyin::NinePath& path, const std::vector<std::string>& parts) {
  const auto pathParts = pinyin::reading_parts(path.reading);
  return pathParts.size() < parts.size() && std::equal(pathParts.begin(), pathParts.end(), parts.begin());
}

bool mappedCodeAcceptable(std::uint64_t session, const Snapshot& s, const std::string& mapped, const std::string& code,
                          const std::string& pending) {
  if (mapped != code || mapped.empty() || mapped.size() > mappedCodeLimit) return false;
  const std::uint64_t start = qx_unselected_input_start(session);
  if (start > s.raw_input.size()) return false;
  if (!std::all_of(s.raw_input.begin() + static_cast<std::ptrdiff_t>(start), s.raw_input.end(), keypadDigit))
    return false;
  return pinyin::NinePath::distance(pending, code) <= mappedDistanceLimit;
}

// The code point of a three- or four-byte character; 0 for any other length.
std::uint32_t wideCodePoint(const std::string& character) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(character[i])); };
  if (character.size() == 3) return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
  if (character.size() == 4)
    return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  return 0;
}

bool standardCharacter(std::uint32_t codePoint) {
  const auto& table = mainland::standard_characters;
  const auto found = std::lower_bound(table.begin(), table.end(), codePoint,
                                      [](const mainland::StandardCharacter& c, std::uint32_t v) { return c.code_point < v; });
  return found != table.end() && found->code_point == codePoint && found->level != 0;
}

bool standardCharacters(const std::vector<std::string>& characters) {
  return std::all_of(characters.begin(), characters.end(), [](const std::string& character) {
    const std::uint32_t code_point = wideCodePoint(character);
    return code_point != 0 && standardCharacter(code_point);
  });
}

}  // namespace
}  // namespace quillix::bridge

using namespace quillix::bridge;
using quillix::pinyin::NinePath;

extern "C" int qx_nine_remember_candidate_path(uint64_t session, const char* raw_input, const char* selected_prefix,
                                               const char* reading) {
  return qx_nine_remember_mapped_candidate_path(session, raw_input, selected_prefix, reading, nullptr);
}

extern "C" int qx_nine_remember_mapped_candidate_path(uint64_t session, const char* raw_input,
                                                      const char* selected_prefix, const char* reading,
                                                      const char* mapped_code) {
  auto lock = holdGate();
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr || raw_input == nullptr || selected_prefix == nullptr || reading == nullptr) return 0;
  if (!s->nine_key || s->raw_input != raw_input || s->selected_prefix != selected_prefix) return 0;
  if (!qx_cursor_at_end(session)) return 0;
  const std::string_view given(reading);
  if (given.empty() || given.size() > readingLimit) return 0;
  const auto parts = quillix::pinyin::reading_parts(given);
  if (!std::all_of(parts.begin(), parts.end(), knownSyllable)) return 0;
  const std::string normalized = joinParts(parts);
  const std::string pending = pending_nine_code(session);
  const std::string code = quillix::pinyin::nine_reading(normalized);
  if (pending.empty()) return 0;
  if (mapped_code != nullptr ? !mappedCodeAcceptable(session, *s, mapped_code, code, pending) : code != pending)
    return 0;

  NinePath& path = s->nine_path;
  if (s->nine_path_valid && s->nine_path_prefix == s->selected_prefix) {
    path.adapt(pending);
    const bool extends = extendsPath(path, parts);
    const int priority = path.priority(normalized);
    const bool within = !path.reading.empty() && (priority == 0 || priority == 1);
    if (!extends && !within) return 0;
  }
  if (path.reading != normalized || path.keys != pending) path.text.clear();
  path.reading = normalized;
  path.keys = pending;
  s->nine_path_prefix = s->selected_prefix;
  return 1;
}

extern "C" int qx_nine_remember_visible_candidate_path(uint64_t session, const char* raw_input,
                                                       const char* selected_prefix, const char* text,
                                                       const char* reading, const char* mapped_code) {
  auto lock = holdGate();
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr || text == nullptr || reading == nullptr) return 0;
  const std::string candidate(text);
  const auto characters = NinePath::characters(candidate);
  const auto parts = quillix::pinyin::reading_parts(reading);
  if (candidate.empty() || candidate.size() > visibleTextLimit || characters.size() != parts.size()) return 0;
  if (!quillix::mainland::candidate_allowed(candidate) || !standardCharacters(characters)) return 0;
  const NinePath before = s->nine_path;
  if (qx_nine_remember_mapped_candidate_path(session, raw_input, selected_prefix, reading, mapped_code) == 0) return 0;
  const NinePath& now = s->nine_path;
  const bool keepText = s->nine_path_valid && !before.text.empty() && before.reading == now.reading && before.keys == now.keys;
  s->nine_path.text = keepText ? before.text : candidate;
  return 1;
}

extern "C" const char* qx_nine_preferred_reading(uint64_t session) {
  auto lock = holdGate();
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr || !s->nine_key || !s->nine_path_valid || !qx_cursor_at_end(session)) return "";
  if (s->nine_path_prefix != s->selected_prefix) {
    s->nine_path.clear();
    s->nine_path_valid = false;
    return "";
  }
  s->nine_path.adapt(pending_nine_code(session));
  return s->nine_path.reading.c_str();
}

extern "C" const char* qx_nine_preferred_text(uint64_t session) {
  auto lock = holdGate();
  const char* reading = qx_nine_preferred_reading(session);
  if (*reading == '\0') return reading;
  const Snapshot* s = findSnapshot(session);
  if (s->nine_path.text.empty() || s->nine_path.keys != pending_nine_code(session)) return "";
  return s->nine_path.text.c_str();
}

extern "C" int qx_nine_candidate_path_priority(uint64_t session, const char* reading) {
  auto lock = holdGate();
  if (reading == nullptr || *qx_nine_preferred_reading(session) == '\0') return 2;
  const Snapshot* s = findSnapshot(session);
  const std::string pending = pending_nine_code(session);
  switch (s->nine_path.priority(reading)) {
    case 0:
      return pending.size() > s->nine_path.keys.size() ? 1 : 0;
    case 1:
      return 1;
    default:
      return extendsPath(s->nine_path, quillix::pinyin::reading_parts(reading)) &&
                     quillix::pinyin::nine_reading(reading) == pending
                 ? 0
                 : 2;
  }
}
