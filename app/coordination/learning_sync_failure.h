#pragma once

namespace quillix {

// Why a step of learning coordination did not happen. `busy`: another writer
// holds or changed the learning state, a guard failed or an import or a
// native checkpoint blocks the step; nothing was lost and it may be tried
// again later.
enum class LearningSyncFailure { busy, engineUnavailable, exportFailed, importFailed };

}  // namespace quillix
