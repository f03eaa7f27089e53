#pragma once

namespace quillix {

// The failures of the two clipboard caches, in their fixed order; thrown as
// Failure<ClipboardCacheError>.
enum class ClipboardCacheError {
  permissionRequired,  // a reader lacks full access or clipboard sharing
  invalidCache,        // bad arguments, a key that is not 256 bits, or a file that breaks the format
  oversized,           // a size limit is passed
};

}  // namespace quillix
