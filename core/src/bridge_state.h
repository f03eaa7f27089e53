#pragma once

#include <rime_api.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "learning_capacity.h"

namespace quillix::bridge {

using Reading = std::string;
using WordKey = std::pair<Reading, std::string>;

// The process-wide state behind the qx_ functions. Every member is read and
// written only while `gate` is held.
struct State {
  std::recursive_mutex gate;
  RimeApi* api = nullptr;
  std::string shared_path;
  std::string user_path;
  std::map<WordKey, std::uint64_t> preferences;
  std::set<WordKey> pinned_words;
  const learning_capacity::Definition* learning_profile = &learning_capacity::Definitions::legacy_5000;
  bool exact_probe_available = false;
};

State& state();

}  // namespace quillix::bridge
