#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "nine_key/nine_path.h"

namespace quillix::bridge {

// One candidate row as librime gave it.
struct StreamCandidate {
  std::string text;
  std::string comment;
  std::int64_t index = 0;
};

// Where the batch stream of the current composition stands.
struct BatchProgress {
  bool started = false;
  bool pinned_done = false;
  bool path_done = false;
  bool pending = false;
  // The stream's first rows were ordered by general text's counts.
  bool general_lead_done = false;
  std::uint64_t pinned_cursor = 0;
  std::uint64_t pinned_scanned = 0;
  std::uint64_t path_cursor = 0;
  std::uint64_t path_scanned = 0;
  std::uint64_t scanned = 0;
  std::set<std::string, std::less<>> pinned_texts;
  std::array<std::vector<StreamCandidate>, 2> path_rows;
};

// A selection that advanced the nine-key path, kept so BackSpace can undo it.
struct PathSelectionUndo {
  std::string input_before;
  std::string prefix_before;
  std::string prefix_after;
  pinyin::NinePath path;
};

// One entry of the nine-key syllable offer list.
struct Syllable {
  std::string text;
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  bool complete = false;
};

// A taken syllable entry, kept so BackSpace can undo it.
struct SyllableUndo {
  std::string input_before;
  std::string input_after;
  std::string path_reading;
  std::string path_keys;
  std::string path_text;
  std::string path_prefix;
  bool path_valid = false;
};

// One row of the repair front.
struct RepairRow {
  std::string text;
  std::string reading;
  std::string spelling;
  std::int64_t index = 0;
  std::int32_t edits = 0;
};

// The bridge's record of one session: its copy of what librime shows and the
// state the bridge keeps beside librime for the composition.
struct Snapshot {
  BatchProgress progress;
  std::vector<PathSelectionUndo> path_undo;
  std::string preferred_commit;
  pinyin::NinePath nine_path;
  std::string nine_path_prefix;
  bool nine_path_valid = false;
  std::vector<Syllable> syllables;
  std::vector<SyllableUndo> syllable_undo;
  std::vector<StreamCandidate> batch;
  std::vector<StreamCandidate> front_rows;
  std::vector<StreamCandidate> stream;
  std::uint64_t stream_cursor = 0;
  bool stream_exhausted = false;
  std::vector<RepairRow> repair_rows;
  bool page_refilled = false;
  bool stream_ready = false;
  std::string preedit;
  std::string raw_input;
  std::string commit;
  std::string display_preedit;
  std::string pending_preedit;
  std::string selected_prefix;
  std::vector<std::string> page_texts;
  std::vector<std::uint64_t> page_indices;
  std::int32_t page_number = 0;
  bool has_next_page = false;
  // The preedit, the selected prefix and the page above are still to be
  // read from librime for the current input (a probe's).
  bool page_unread = false;
  bool nine_key = false;
  bool private_mode = false;
  // The schema last selected for the session, one of session/schema_names.h.
  const char* schema = nullptr;
};

}  // namespace quillix::bridge
