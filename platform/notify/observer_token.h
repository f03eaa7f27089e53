#pragma once

#include <cstdint>

namespace quillix::notify {

// Names one registration with a notification centre, for its removal.
struct ObserverToken {
  std::uint64_t value = 0;
  friend bool operator==(ObserverToken, ObserverToken) = default;
};

}  // namespace quillix::notify
