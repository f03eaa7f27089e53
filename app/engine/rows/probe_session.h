#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/engine/engine_bridge.h"

namespace quillix {

// A private bridge session for lookups of input other than the user's,
// destroyed on every path out of the call that opened it. Its id is 0 when
// the bridge refused the session or one of its modes.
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
  // Opened in its mode at once: every mode switch costs the bridge a schema
  // change.
  ProbeSession(EngineBridge& bridge, bool nineKey) : bridge_(bridge), id_(bridge.createPrivateSession(nineKey)) {}
  ~ProbeSession() { close(); }
  ProbeSession(const ProbeSession&) = delete;
  ProbeSession& operator=(const ProbeSession&) = delete;

  BridgeSession id() const { return id_; }
  // Hands the session to the caller, who then owns it.
  BridgeSession release() { return std::exchange(id_, 0); }

  struct Row {
    std::string text;
    std::string reading;
  };
  // The first rows of a session's candidates, at most `limit`.
  static std::vector<Row> rowsOf(EngineBridge& bridge, BridgeSession id, std::int64_t limit) {
    std::vector<Row> read;
    if (id == 0) return read;
    const auto loaded = bridge.loadCandidateBatch(id, 0, limit);
    read.reserve(static_cast<std::size_t>(std::max<std::int64_t>(loaded, 0)));
    for (std::int64_t i = 0; i < loaded; ++i)
      read.push_back({bridge.batchCandidateText(id, i), bridge.batchCandidateComment(id, i)});
    return read;
  }
  std::vector<Row> rows(std::int64_t limit) { return rowsOf(bridge_, id_, limit); }
  // The same, read a few rows at a time and ending with the first row that
  // `last` holds for: for readers that keep no row after it.
  template <class Last>
  static std::vector<Row> rowsUntil(EngineBridge& bridge, BridgeSession id, std::int64_t limit, Last last) {
    constexpr std::int64_t chunk = 2;
    std::vector<Row> read;
    if (id == 0) return read;
    while (static_cast<std::int64_t>(read.size()) < limit) {
      const auto offset = static_cast<std::int64_t>(read.size());
      const auto loaded = bridge.loadCandidateBatch(id, offset, std::min(chunk, limit - offset));
      for (std::int64_t i = 0; i < loaded; ++i) {
        read.push_back({bridge.batchCandidateText(id, i), bridge.batchCandidateComment(id, i)});
        if (last(read.back())) return read;
      }
      if (loaded < std::min(chunk, limit - offset)) break;
    }
    return read;
  }

 private:
  void close() {
    if (id_ != 0) bridge_.destroySession(id_);
    id_ = 0;
  }
  EngineBridge& bridge_;
  BridgeSession id_;
};

}  // namespace quillix
