#pragma once

#include <cstdint>

#include "session/snapshot.h"

namespace quillix::bridge {

// Re-reads a session's composition from librime into its snapshot: preedit,
// raw input, the visible page after the mainland filter and the learned
// order. Called with `gate` held after anything that may change librime's
// composition; unknown sessions and an uninitialised bridge are ignored.
void refresh(std::uint64_t session);

// The same for the input of a private probe session, except that the
// preedit, the selected prefix and the page are read only when something
// asks for them (`findSnapshot`): a probe is read for its candidate batch,
// and reading the page costs librime a context of the whole composition.
void refreshProbe(std::uint64_t session);

// Reads what `refreshProbe` left unread; `s` is the session's snapshot.
void readUnreadPage(std::uint64_t session, Snapshot& s);

}  // namespace quillix::bridge
