#pragma once

namespace quillix {

// The failures of live clipboard sharing, in their fixed order; thrown as
// Failure<ClipboardLiveError>.
enum class ClipboardLiveError {
  invalid,      // a record, answer, key or local precondition breaks a rule
  unavailable,  // the clipboard service does not serve live clipboard
  stale,        // the caller's view no longer matches the stored live state
  busy,         // the live state is locked by someone else
  quota,        // a size or count limit is passed
};

}  // namespace quillix
