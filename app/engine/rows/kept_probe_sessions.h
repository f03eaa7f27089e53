#pragma once

#include <array>
#include <cstddef>
#include <functional>

#include "app/engine/engine_bridge.h"

namespace quillix {

// The private sessions one composition's probes run in, one of each kind,
// kept until the composition ends or commits: opening one costs the bridge a
// session and a schema, more than most probes. Probe sessions learn nothing
// and read no user dictionary, so a kept one reads an input as a new one
// would.
class KeptProbeSessions {
 public:
  enum class Kind { pinyinRepair, nineInitials, ninePrediction, nineRecovery, typedLetters };

  // The kind's session, opened by `open` when none is kept; 0 when that
  // failed, which is not kept.
  BridgeSession session(Kind kind, const std::function<BridgeSession()>& open);
  // Whether the kind's session read an input before; from now on it has.
  bool markUsed(Kind kind);
  // Destroys the kept sessions, or only forgets them when `destroy` is
  // false: a bridge restart made their ids stale.
  void release(EngineBridge& bridge, bool destroy);

 private:
  struct Kept {
    BridgeSession id = 0;
    bool used = false;
  };
  static constexpr std::size_t kinds = 5;
  std::array<Kept, kinds> kept_{};
};

}  // namespace quillix
