#include "session/composition_positions.h"

#include <algorithm>
#include <cstring>

#include "nine_key/nine_path.h"
#include "quillix/bridge.h"
#include "runtime/bridge_state.h"
#include "session/snapshot_refresh.h"
#include "text/byte_classes.h"
#include "text/reading_keys.h"

namespace quillix::bridge {
namespace {

constexpr std::size_t positionedInputLimit = 128;


}  // namespace

std::string nineReadingKey(std::string_view text) { return pinyin::nine_reading(text); }
std::string pinyinReadingKey(std::string_view text) { return normalized_reading(text); }

std::uint64_t matchKeyBackwards(const std::string& raw, const std::string& key, KeyFunction convert) {
  std::size_t unmatched = key.size();
  for (std::size_t i = raw.size(); i-- > 0;) {
    if (readingSeparator(raw[i])) continue;
    const std::string converted = convert(std::string_view(&raw[i], 1));
    if (converted.size() != 1 || converted[0] != key[unmatched - 1]) return noPosition;
    if (--unmatched == 0) return i;
  }
  return noPosition;
}

std::string pending_nine_code(std::uint64_t session) {
  const std::uint64_t start = qx_unselected_input_start(session);
  const Snapshot* s = findSnapshot(session);
  if (s == nullptr || s->raw_input.size() < start) return {};
  return pinyin::nine_reading(std::string_view(s->raw_input).substr(start));
}

}  // namespace quillix::bridge

using namespace quillix::bridge;

extern "C" bool qx_cursor_at_end(uint64_t session) {
  auto lock = holdGate();
  if (liveSnapshot(session) == nullptr) return false;
  RimeApi* api = state().api;
  const char* input = api->get_input(session);
  return input != nullptr && api->get_caret_pos(session) == std::strlen(input);
}

extern "C" bool qx_move_pinyin_cursor(uint64_t session, int delta) {
  auto lock = holdGate();
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr || s->nine_key || (delta != -1 && delta != 1) || s->raw_input.empty()) return false;
  if (std::any_of(s->raw_input.begin(), s->raw_input.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return false;
  RimeApi* api = state().api;
  std::size_t position = std::min(api->get_caret_pos(session), s->raw_input.size());
  if (delta < 0 && position > 0) --position;
  if (delta > 0 && position < s->raw_input.size()) ++position;
  api->set_caret_pos(session, position);
  refresh(session);
  return true;
}

extern "C" uint64_t qx_preedit_cursor_utf8(uint64_t session) {
  auto lock = holdGate();
  if (liveSnapshot(session) == nullptr) return 0;
  RimeApi* api = state().api;
  RIME_STRUCT(RimeContext, context);
  if (!api->get_context(session, &context)) return 0;
  const int caret = context.composition.cursor_pos;
  const std::size_t length = context.composition.preedit != nullptr ? std::strlen(context.composition.preedit) : 0;
  api->free_context(&context);
  return std::min<std::uint64_t>(length, static_cast<std::uint64_t>(std::max(caret, 0)));
}

extern "C" uint64_t qx_unselected_input_start(uint64_t session) {
  auto lock = holdGate();
  const Snapshot* s = liveSnapshot(session);
  if (s == nullptr || !qx_cursor_at_end(session)) return noPosition;
  const std::string& raw = s->raw_input;
  if (raw.empty() || raw.size() > positionedInputLimit) return noPosition;
  const KeyFunction convert = s->nine_key ? nineReadingKey : pinyinReadingKey;
  const std::string key = convert(s->pending_preedit);
  if (!key.empty()) return matchKeyBackwards(raw, key, convert);
  if (!s->nine_key || !s->selected_prefix.empty()) return noPosition;
  return std::all_of(raw.begin(), raw.end(), keypadDigit) ? 0 : noPosition;
}

extern "C" uint64_t qx_prediction_input_start(uint64_t session) {
  auto lock = holdGate();
  const Snapshot* s = liveSnapshot(session);
  if (s == nullptr || !s->nine_key) return noPosition;
  const std::uint64_t unselected = qx_unselected_input_start(session);
  const std::size_t n = s->raw_input.size();
  if (unselected == noPosition || unselected >= n) return noPosition;
  std::size_t e = n;
  while (e > unselected && keypadDigit(s->raw_input[e - 1])) --e;
  return e < n ? e : noPosition;
}

extern "C" const char* qx_selected_prefix(uint64_t session) { return snapshotText(session, &Snapshot::selected_prefix); }
extern "C" const char* qx_preedit(uint64_t session) { return snapshotText(session, &Snapshot::preedit); }
extern "C" const char* qx_raw_input(uint64_t session) { return snapshotText(session, &Snapshot::raw_input); }
