#pragma once

#include <rime_api.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "batch/learned_preferences.h"
#include "learning/learning_capacity.h"
#include "platform/files/phrase_count_file.h"
#include "session/snapshot.h"

namespace quillix::bridge {

// The process-wide state behind the qx_ functions. Every member is read and
// written only while `gate` is held.
struct State {
  std::recursive_mutex gate;
  // Published atomically as well: qx_engine_version reads it without `gate`.
  std::atomic<RimeApi*> api = nullptr;
  std::map<std::uint64_t, Snapshot> sessions;
  std::string shared_path;
  std::string user_path;
  LearnedPreferences preferences;
  std::set<WordKey> pinned_words;
  // General text's counts of the words running text raised and their
  // homophones (general_counts.txt in the shared folder); none without it.
  std::unique_ptr<files::PhraseCountFile> general_counts;
  const learning_capacity::Definition* learning_profile = &learning_capacity::Definitions::legacy_5000;
  bool exact_probe_available = false;
  // Schema files kept parsed while the bridge runs (open_schema_configs.h).
  std::vector<RimeConfig> open_schemas;
};

State& state();

// librime's API table; null when the bridge is not initialised.
inline RimeApi* rime() { return state().api.load(); }

// Holds `gate` for the scope of a bridge function.
[[nodiscard]] inline std::lock_guard<std::recursive_mutex> holdGate() { return std::lock_guard(state().gate); }

// A text member of a session's snapshot, "" when the session is unknown.
const char* snapshotText(std::uint64_t session, std::string Snapshot::*member);

// The snapshot of a session, or null when it is unknown. A preedit and page
// that a probe input left unread are read first, so every reader sees them.
Snapshot* findSnapshot(std::uint64_t session);

// The same, but leaves them unread: for the probe setters and the candidate
// batch, which need neither.
Snapshot* storedSnapshot(std::uint64_t session);

// The snapshot of a session of an initialised bridge, or null.
Snapshot* liveSnapshot(std::uint64_t session);

}  // namespace quillix::bridge
