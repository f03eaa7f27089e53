#include <optional>
#include <string>
#include <vector>

#include "batch/candidate_list.h"
#include "nine_key/nine_path.h"
#include "quillix/bridge.h"
#include "runtime/bridge_state.h"
#include "session/composition_positions.h"
#include "session/input_setting.h"
#include "session/key_symbols.h"
#include "session/schema_names.h"
#include "session/snapshot_refresh.h"
#include "text/byte_classes.h"

namespace quillix::bridge {
namespace {

constexpr std::size_t candidateSearchLimit = 128;
constexpr std::size_t initialsProbeShortest = 2;
constexpr std::size_t initialsProbeLongest = 16;
constexpr std::size_t spellingBytesLimit = 1024;

// The librime index of the first of at most 128 candidates with this text
// whose reading has exactly these syllables.
std::optional<std::uint64_t> findCandidate(std::uint64_t session, const std::string& text,
                                           const std::vector<std::string>& parts) {
  auto list = CandidateList::fromStart(state().api, session);
  StreamCandidate row;
  for (std::size_t seen = 0; seen < candidateSearchLimit && list.next(row); ++seen) {
    if (list.hadText() && row.text == text && pinyin::reading_parts(row.comment) == parts)
      return static_cast<std::uint64_t>(row.index);
  }
  return std::nullopt;
}

std::string firstCharacters(const std::vector<std::string>& characters, std::size_t count) {
  std::string joined;
  for (std::size_t i = 0; i < count; ++i) joined += characters[i];
  return joined;
}

// Whether the choice selects cleanly as a prefix in a fresh private probe
// session fed the path's whole code.
bool probePrefixChoice(const std::string& text, const std::vector<std::string>& parts, const std::string& pathCode,
                       const std::string& restCode) {
  const std::uint64_t probe = qx_create_session();
  if (probe == 0) return false;
  bool works = qx_set_private(probe, 1) && qx_set_nine_key(probe, 1) && qx_set_prediction_input(probe, pathCode.c_str());
  if (works) {
    const auto index = findCandidate(probe, text, parts);
    works = index && qx_select_candidate_absolute(probe, *index) && *qx_take_commit(probe) == '\0' &&
            findSnapshot(probe)->selected_prefix == text && pending_nine_code(probe) == restCode;
  }
  qx_destroy_session(probe);
  return works;
}

}  // namespace
}  // namespace quillix::bridge

using namespace quillix::bridge;
using quillix::pinyin::NinePath;

extern "C" const char* qx_commit_nine_preferred_candidate(uint64_t session, const char* raw_input,
                                                          const char* selected_prefix, const char* text,
                                                          const char* reading) {
  auto lock = holdGate();
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr || raw_input == nullptr || selected_prefix == nullptr || text == nullptr || reading == nullptr)
    return "";
  const std::string preferred = qx_nine_preferred_text(session);
  if (preferred.empty()) return "";
  if (s->raw_input != raw_input || s->selected_prefix != selected_prefix || preferred != text ||
      s->nine_path.reading != reading)
    return "";
  const std::string commit = s->selected_prefix + preferred;
  rime()->clear_composition(session);
  refresh(session);
  s->commit.clear();
  s->preferred_commit = commit;
  return s->preferred_commit.c_str();
}

extern "C" int qx_select_nine_preferred_prefix(uint64_t session, const char* raw_input, const char* selected_prefix,
                                               const char* text, const char* reading) {
  auto lock = holdGate();
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr || raw_input == nullptr || selected_prefix == nullptr || text == nullptr || reading == nullptr)
    return 0;
  const std::string preferred = qx_nine_preferred_text(session);
  if (preferred.empty() || s->raw_input != raw_input || s->selected_prefix != selected_prefix) return 0;

  const auto pathParts = quillix::pinyin::reading_parts(s->nine_path.reading);
  const auto parts = quillix::pinyin::reading_parts(reading);
  const auto characters = NinePath::characters(preferred);
  if (parts.empty() || parts.size() >= pathParts.size() || characters.size() < parts.size()) return 0;
  if (!std::equal(parts.begin(), parts.end(), pathParts.begin())) return 0;
  const std::string choice(text);
  if (choice != firstCharacters(characters, parts.size())) return 0;

  const std::string pathCode = s->nine_path.code();
  const std::string prefixCode = quillix::pinyin::nine_reading(reading);
  const std::string restCode = pathCode.substr(std::min(prefixCode.size(), pathCode.size()));
  const std::string oldRaw = s->raw_input;
  const std::string oldPrefix = s->selected_prefix;
  const NinePath oldPath = s->nine_path;
  const auto oldUndo = s->path_undo;
  if (!probePrefixChoice(choice, parts, pathCode, restCode)) return 0;

  const std::uint64_t start = qx_unselected_input_start(session);
  if (oldRaw.size() < start) return 0;
  const std::string newRaw = oldRaw.substr(0, start) + pathCode;
  const bool replaced = newRaw != oldRaw;
  if (replaced && !qx_replace_pending_input(session, oldRaw.c_str(), newRaw.c_str())) return 0;

  s->nine_path = oldPath;
  s->nine_path.keys = pathCode;
  s->nine_path_prefix = oldPrefix;
  s->nine_path_valid = true;
  const auto index = findCandidate(session, choice, parts);
  if (index && qx_select_candidate_absolute(session, *index) && s->selected_prefix == oldPrefix + choice &&
      pending_nine_code(session) == restCode) {
    if (!s->path_undo.empty()) {
      s->path_undo.back().input_before = oldRaw;
      s->path_undo.back().path = oldPath;
    }
    return 1;
  }

  // Take the attempt back and leave the session as it was found.
  if (s->selected_prefix != oldPrefix && !s->raw_input.empty()) {
    rime()->process_key(session, keys::backSpace, 0);
    refresh(session);
  }
  if (replaced && s->raw_input == newRaw && s->selected_prefix == oldPrefix)
    qx_replace_pending_input(session, newRaw.c_str(), oldRaw.c_str());
  s->nine_path = oldPath;
  s->nine_path_prefix = oldPrefix;
  s->nine_path_valid = true;
  s->path_undo = oldUndo;
  return 0;
}

extern "C" int qx_set_nine_initials_probe_input(uint64_t session, const char* digits) {
  auto lock = holdGate();
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr || digits == nullptr) return 0;
  if (!s->private_mode || !s->nine_key || !s->raw_input.empty()) return 0;
  if (!acceptableInput(digits, initialsProbeShortest, initialsProbeLongest, keypadDigit)) return 0;
  // A probe that read other digits before is still in the initials schema;
  // its input is empty, so selecting the schema again would change nothing.
  if (s->schema != schemas::nineInitials) {
    if (!rime()->select_schema(session, schemas::nineInitials)) return 0;
    s->schema = schemas::nineInitials;
  }
  return setInputAndRefresh(session, digits) ? 1 : 0;
}

extern "C" int qx_stage_nine_input(uint64_t session, const char* letters) {
  auto lock = holdGate();
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr || letters == nullptr) return 0;
  if (!s->nine_key || !s->raw_input.empty() || !s->selected_prefix.empty()) return 0;
  if (!acceptableInput(letters, 1, spellingBytesLimit, spellingByte)) return 0;
  return setInputAndRefresh(session, letters) ? 1 : 0;
}
