#pragma once

#include <initializer_list>
#include <utility>

#include "app/engine/engine_bridge.h"

namespace quillix {

// A private bridge session for lookups of other input, destroyed on every
// path out of the call that opened it.
class ProbeSession {
 public:
  using Setting = bool (EngineBridge::*)(BridgeSession, bool);

  // Switches the modes in the order given; a refused switch closes it.
  ProbeSession(EngineBridge& bridge, std::initializer_list<std::pair<Setting, bool>> settings)
      : bridge_(bridge), id_(bridge.createSession()) {
    for (const auto& [setting, on] : settings) {
      if (id_ == 0) break;
      if (!(bridge_.*setting)(id_, on)) close();
    }
  }
  // Private, in the given input mode.
  ProbeSession(EngineBridge& bridge, bool nineKey)
      : ProbeSession(bridge, {{&EngineBridge::setPrivate, true}, {&EngineBridge::setNineKey, nineKey}}) {}
  ~ProbeSession() { close(); }
  ProbeSession(const ProbeSession&) = delete;
  ProbeSession& operator=(const ProbeSession&) = delete;

  BridgeSession id() const { return id_; }
  // Hands the session to the caller, who then owns it.
  BridgeSession release() { return std::exchange(id_, 0); }

 private:
  void close() {
    if (id_ != 0) bridge_.destroySession(id_);
    id_ = 0;
  }
  EngineBridge& bridge_;
  BridgeSession id_;
};

}  // namespace quillix
