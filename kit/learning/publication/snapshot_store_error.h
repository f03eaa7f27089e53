#pragma once

namespace quillix {

// Why a shared learning file was not published: a keyboard process without
// full access, or a lock file that could not be opened or is held elsewhere.
enum class SnapshotStoreError { fullAccessRequired, busy };

}  // namespace quillix
