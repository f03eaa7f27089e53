#include <algorithm>
#include <cstring>
#include <string_view>

#include "quillix/bridge.h"
#include "runtime/bridge_state.h"
#include "runtime/rime_set_input.h"
#include "session/composition_positions.h"
#include "session/input_setting.h"
#include "session/schema_names.h"
#include "session/snapshot_refresh.h"
#include "text/byte_classes.h"

namespace quillix::bridge {
namespace {

constexpr std::size_t stagedInputLimit = 1024;
constexpr std::size_t probeInputLimit = 128;

bool predictionByte(char c) { return lowerLetter(c) || keypadDigit(c) || c == '\''; }

// A probe's snapshot as it stands: the setter replaces its input, so the
// page the last input left unread is never needed.
Snapshot* probeSnapshot(std::uint64_t session) { return rime() != nullptr ? storedSnapshot(session) : nullptr; }

}  // namespace
}  // namespace quillix::bridge

using namespace quillix::bridge;

extern "C" bool qx_stage_pinyin_input(uint64_t session, const char* input) {
  auto lock = holdGate();
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr || input == nullptr || s->nine_key) return false;
  if (!s->raw_input.empty() || !s->selected_prefix.empty()) return false;
  if (!acceptableInput(input, 1, stagedInputLimit, spellingByte)) return false;
  return setInputAndRefresh(session, input);
}

extern "C" bool qx_set_prediction_input(uint64_t session, const char* input) {
  auto lock = holdGate();
  Snapshot* s = probeSnapshot(session);
  if (s == nullptr || input == nullptr || !s->private_mode || !s->nine_key) return false;
  if (!acceptableInput(input, 1, probeInputLimit, predictionByte)) return false;
  return setProbeInputAndRefresh(session, input);
}

extern "C" bool qx_set_pinyin_probe_input(uint64_t session, const char* input) {
  auto lock = holdGate();
  Snapshot* s = probeSnapshot(session);
  if (s == nullptr || input == nullptr || !s->private_mode || s->nine_key) return false;
  if (!acceptableInput(input, 1, probeInputLimit, spellingByte)) return false;
  RimeApi* api = state().api;
  if (state().exact_probe_available && s->schema != schemas::pinyinExact &&
      api->select_schema(session, schemas::pinyinExact)) {
    s->schema = schemas::pinyinExact;
  }
  api->clear_composition(session);
  return setProbeInputAndRefresh(session, input);
}

extern "C" bool qx_replace_pending_input(uint64_t session, const char* expected, const char* replacement) {
  auto lock = holdGate();
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr || expected == nullptr || replacement == nullptr) return false;
  const std::uint64_t p = qx_prediction_input_start(session);
  if (p == noPosition) return false;
  const std::string rawBefore = s->raw_input;
  const std::string prefixBefore = s->selected_prefix;
  const std::string_view wanted(replacement);
  if (rawBefore != expected) return false;
  if (wanted.size() > probeInputLimit || wanted.size() <= p) return false;
  if (wanted.substr(0, p) != std::string_view(rawBefore).substr(0, p)) return false;
  if (!std::all_of(wanted.begin() + static_cast<std::ptrdiff_t>(p), wanted.end(), keypadDigit)) return false;
  if (!rimeSetInput(session, std::string(wanted))) return false;
  refresh(session);
  if (s->selected_prefix == prefixBefore) return true;
  // librime re-segmented and changed what is selected: put the input back.
  rimeSetInput(session, rawBefore);
  refresh(session);
  return false;
}
