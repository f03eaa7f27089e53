#pragma once

#include <functional>

namespace quillix {

// Runs work only while the engine that handed it out lives, holding the
// engine for the work's length; false when the engine is gone. Work that
// comes back after a call returns (a background load, a checkpoint's steps)
// goes through it, so that it finds the engine whole or not at all.
using WhileAlive = std::function<bool(const std::function<void()>&)>;

}  // namespace quillix
