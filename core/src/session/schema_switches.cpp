#include <string_view>

#include "quillix/bridge.h"
#include "runtime/bridge_state.h"
#include "session/schema_names.h"
#include "session/snapshot_refresh.h"

using namespace quillix::bridge;

namespace {

// Selecting the schema a session is on already would load it again, its
// user dictionary reopened (tens of milliseconds, and asked for at every
// composition's start); only what a selection resets, the schemas' one
// switch, is reset then.
Bool selectSchema(RimeSessionId session, const Snapshot& s, const char* schema) {
  RimeApi* api = state().api;
  // Compared as text: copies of one literal need not share an address.
  if (s.schema == nullptr || std::string_view(s.schema) != schema) return api->select_schema(session, schema);
  api->set_option(session, "ascii_mode", False);
  return True;
}

}  // namespace

extern "C" bool qx_set_ascii_mode(uint64_t session, int enabled) {
  auto lock = holdGate();
  if (liveSnapshot(session) == nullptr) return false;
  RimeApi* api = state().api;
  const bool wanted = enabled != 0;
  api->set_option(session, "ascii_mode", wanted);
  refresh(session);
  return static_cast<bool>(api->get_option(session, "ascii_mode")) == wanted;
}

extern "C" int qx_set_private(uint64_t session, int enabled) {
  auto lock = holdGate();
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr) return 0;
  RimeApi* api = state().api;
  api->clear_composition(session);
  const bool wanted = enabled != 0;
  const char* schema = schemas::forMode(s->nine_key, wanted);
  const Bool selected = selectSchema(session, *s, schema);
  if (selected) {
    s->private_mode = wanted;
    s->schema = schema;
  }
  refresh(session);
  return selected;
}

extern "C" int qx_set_nine_key(uint64_t session, int enabled) {
  auto lock = holdGate();
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr || !s->raw_input.empty()) return 0;
  const bool wanted = enabled != 0;
  const char* schema = schemas::forMode(wanted, s->private_mode);
  const Bool selected = selectSchema(session, *s, schema);
  if (selected) {
    s->nine_key = wanted;
    s->schema = schema;
  }
  refresh(session);
  return selected;
}
