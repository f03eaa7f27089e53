#pragma once

namespace quillix::dispatch {

enum class DispatchError {
  notMainThread,  // an operation that only the main thread may run was called elsewhere
};

}  // namespace quillix::dispatch
