#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <variant>

#include "app/coordination/checkpoint/native_checkpoint.h"

namespace quillix {

// The end of one native checkpoint: its committed result or why it stopped.
using NativeCheckpointResult = std::variant<CompletedNativeCheckpoint, std::exception_ptr>;

// The caller's side of one native checkpoint. `exportNative` writes the
// engine's whole dictionary to the file; `applyNative` calls begin before
// the engine's dictionary changes, applies the resets, the import (when
// required) and the pins, exports to `actualFile` and calls complete; both
// throw on failure and run on the main thread under the authority lock.
struct NativeCheckpointCallbacks {
  std::function<bool()> mayCommit;
  std::function<void(NativeCheckpointStage)> stage;
  std::function<void(const std::filesystem::path&)> exportNative;
  std::function<void(const PreparedNativeCheckpoint&, const std::function<void()>& begin,
                     const std::function<void()>& complete)>
      applyNative;
  // Called exactly once, on the main thread.
  std::function<void(NativeCheckpointResult)> completion;
};

}  // namespace quillix
