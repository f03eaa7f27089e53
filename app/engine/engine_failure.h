#pragma once

namespace quillix {

// Why the engine could not become ready; thrown as Failure<EngineFailure>.
enum class EngineFailure {
  resourceMissing,   // no shared data folder given and the bundle has no "Rime" folder
  initializeFailed,  // the bridge refused set-up or the capacity profile, or runs for other folders
  sessionFailed,     // the bridge opened no session
};

}  // namespace quillix
