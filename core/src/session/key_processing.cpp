#include <string>

#include "nine_key/nine_path_selection.h"
#include "quillix/bridge.h"
#include "runtime/bridge_state.h"
#include "runtime/rime_set_input.h"
#include "session/key_symbols.h"
#include "session/snapshot_refresh.h"

namespace quillix::bridge {
namespace {

bool printable(int key) { return key >= keys::space && key <= keys::lastPrintable; }
bool selectionDigit(const Snapshot& s, int key) { return !s.nine_key && key >= keys::digitOne && key <= keys::digitNine; }

// A BackSpace right after a taken syllable takes it back; other editing away
// from the end of the input makes the records meaningless.
bool undoSyllableOrForget(std::uint64_t session, Snapshot& s, int key, int& result) {
  if (!s.nine_key || s.syllable_undo.empty()) return false;
  const bool atEnd = rime()->get_caret_pos(session) == s.raw_input.size();
  if (key == keys::backSpace && atEnd && s.raw_input == s.syllable_undo.back().input_after) {
    result = qx_nine_undo_syllable(session);
    return true;
  }
  if ((!atEnd && (printable(key) || key == keys::backSpace || key == keys::deleteForward)) || (atEnd && key == keys::deleteForward))
    s.syllable_undo.clear();
  return false;
}

// Space and, in pinyin sessions, the digits 1 to 9 pick from the visible page
// and never reach librime while a composition is open.
bool selectOrConsume(std::uint64_t session, Snapshot& s, int key, int& result) {
  const bool digit = selectionDigit(s, key);
  if (key != keys::space && !digit) return false;
  const std::size_t entry = key == keys::space ? 0 : static_cast<std::size_t>(key - keys::digitOne);
  if (entry < s.page_indices.size()) {
    result = select_with_nine_path(session, s.page_indices[entry], s.page_refilled);
    return true;
  }
  if (key == keys::space && flush_unmatched_remainder(session)) {
    result = 1;
    return true;
  }
  if (!s.raw_input.empty()) {
    result = 1;
    return true;
  }
  return false;
}

// librime took an advancing nine-key selection back with BackSpace: restore
// the input and path of before that selection.
void followPathUndo(std::uint64_t session, Snapshot& s, int key, int mask, const std::string& rawBefore,
                    const std::string& prefixBefore) {
  const PathSelectionUndo& top = s.path_undo.back();
  if (key == keys::backSpace && mask == 0 && prefixBefore == top.prefix_after && s.selected_prefix == top.prefix_before &&
      s.raw_input == rawBefore) {
    const PathSelectionUndo record = top;
    s.path_undo.pop_back();
    if (s.raw_input != record.input_before) {
      rimeSetInput(session, record.input_before);
      refresh(session);
    }
    s.nine_path = record.path;
    s.nine_path_prefix = record.prefix_before;
    s.nine_path_valid = !record.path.reading.empty();
    return;
  }
  if (s.raw_input != rawBefore || s.selected_prefix != prefixBefore) s.path_undo.clear();
}

}  // namespace
}  // namespace quillix::bridge

using namespace quillix::bridge;

extern "C" int qx_process_key(uint64_t session, int keycode, int mask) {
  auto lock = holdGate();
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr) return 0;
  int result = 0;
  if (mask == 0) {
    if (undoSyllableOrForget(session, *s, keycode, result)) return result;
    if (selectOrConsume(session, *s, keycode, result)) return result;
  }
  const std::string rawBefore = s->raw_input;
  const std::string prefixBefore = s->selected_prefix;
  result = rime()->process_key(session, keycode, mask);
  refresh(session);
  if (s->nine_key && result && !s->path_undo.empty()) followPathUndo(session, *s, keycode, mask, rawBefore, prefixBefore);
  return result;
}

extern "C" void qx_clear(uint64_t session) {
  auto lock = holdGate();
  if (liveSnapshot(session) == nullptr) return;
  rime()->clear_composition(session);
  refresh(session);
}

extern "C" const char* qx_take_commit(uint64_t session) {
  auto lock = holdGate();
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr) return "";
  s->commit.clear();
  RimeApi* api = state().api;
  RIME_STRUCT(RimeCommit, commit);
  if (api->get_commit(session, &commit)) {
    if (commit.text != nullptr) s->commit = commit.text;
    api->free_commit(&commit);
  }
  return s->commit.c_str();
}
