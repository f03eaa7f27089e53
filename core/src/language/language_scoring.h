#pragma once

#include <mutex>

namespace quillix::language {

// Unloads the language model and keeps language scoring locked for as long as
// the returned lock is held. librime's shutdown deletes the plugin component
// the model lives in, so the bridge shuts librime down while holding it.
[[nodiscard]] std::unique_lock<std::mutex> release_model();

}  // namespace quillix::language
