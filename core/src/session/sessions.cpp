#include <string_view>

#include "quillix/bridge.h"
#include "runtime/bridge_state.h"
#include "session/schema_names.h"
#include "session/snapshot_refresh.h"

namespace quillix::bridge {

Snapshot* storedSnapshot(std::uint64_t session) {
  auto& sessions = state().sessions;
  auto found = sessions.find(session);
  return found != sessions.end() ? &found->second : nullptr;
}

Snapshot* findSnapshot(std::uint64_t session) {
  Snapshot* s = storedSnapshot(session);
  if (s != nullptr && s->page_unread) readUnreadPage(session, *s);
  return s;
}

Snapshot* liveSnapshot(std::uint64_t session) {
  return state().api != nullptr ? findSnapshot(session) : nullptr;
}

const char* snapshotText(std::uint64_t session, std::string Snapshot::*member) {
  auto lock = holdGate();
  Snapshot* s = findSnapshot(session);
  return s != nullptr ? (s->*member).c_str() : "";
}

namespace {

bool opensOn(std::uint64_t session, const char* schema) {
  char current[64] = {};
  return rime()->get_current_schema(session, current, sizeof current) && std::string_view(current) == schema;
}

// librime opens a session on the schema it remembers, normally ours; only
// another one costs a switch.
std::uint64_t openSession(bool nineKey, bool privateMode) {
  auto& s = state();
  if (s.api == nullptr) return 0;
  const RimeSessionId id = rime()->create_session();
  if (id == 0) return 0;
  auto& snapshot = s.sessions.insert_or_assign(id, Snapshot{}).first->second;
  const char* schema = schemas::forMode(nineKey, privateMode);
  if (!opensOn(id, schema) && !rime()->select_schema(id, schema)) {
    rime()->destroy_session(id);
    s.sessions.erase(id);
    return 0;
  }
  snapshot.schema = schema;
  snapshot.nine_key = nineKey;
  snapshot.private_mode = privateMode;
  refresh(id);
  return id;
}

}  // namespace
}  // namespace quillix::bridge

using quillix::bridge::rime;
using quillix::bridge::state;

extern "C" uint64_t qx_create_session(void) {
  auto lock = quillix::bridge::holdGate();
  return quillix::bridge::openSession(false, false);
}

extern "C" uint64_t qx_create_private_session(int nine_key) {
  auto lock = quillix::bridge::holdGate();
  return quillix::bridge::openSession(nine_key != 0, true);
}

extern "C" void qx_destroy_session(uint64_t session) {
  auto lock = quillix::bridge::holdGate();
  auto& s = state();
  if (s.api != nullptr && s.sessions.contains(session)) rime()->destroy_session(session);
  s.sessions.erase(session);
}

extern "C" uint64_t qx_active_session_count(void) {
  auto lock = quillix::bridge::holdGate();
  auto& s = state();
  return s.sessions.size();
}
