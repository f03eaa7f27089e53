#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/native_engine.h"
#include "testing/engine_harness.h"

namespace quillix::testing {

// An engine composing "nihao" on the scripted bridge. Selecting a row whose
// reading spells all that is left commits the selected prefix and the row;
// a shorter one selects it, and the rest stays to be chosen.
struct Composing {
  EngineHarness harness;
  std::shared_ptr<NativeEngine> engine;

  // `prepare` readies the harness's folders before the engine starts.
  explicit Composing(bool nineKey = false, const std::function<void(EngineHarness&)>& prepare = {}) {
    if (prepare) prepare(harness);
    engine = harness.make();
    if (nineKey) engine->setNineKeyInputForTesting(true);
    harness.bridge.onSelect = [this](BridgeSession id, std::int64_t index) { return select(id, index); };
  }
  void type(const std::string& keys, std::vector<ScriptedBridge::Row> rows) {
    for (char key : keys) engine->key(key, 0);
    session().batch = std::move(rows);
    session().unselectedStart = 0;
  }
  void typeNihao() { type("nihao", {{"你好", "ni hao", 0}, {"拟好", "ni hao", 1}, {"你", "ni", 2}, {"好", "hao", 3}}); }
  bool select(BridgeSession id, std::int64_t index) {
    auto& s = harness.bridge.session(id);
    const auto found = std::find_if(s.batch.begin(), s.batch.end(), [&](const auto& row) { return row.index == index; });
    if (found == s.batch.end()) return false;
    const auto row = *found;
    const auto rest = s.unselectedStart < 0 ? std::string() : s.rawInput.substr(static_cast<std::size_t>(s.unselectedStart));
    std::string letters;
    for (char c : row.comment)
      if (c != ' ') letters += c;
    if (letters == rest) {
      s.pendingCommit = s.selectedPrefix + row.text;
      harness.bridge.clear(id);
    } else {
      s.selectedPrefix += row.text;
      s.unselectedStart += static_cast<std::int64_t>(letters.size());
      s.batch = {{"好", "hao", 0}, {"号", "hao", 1}};
    }
    return true;
  }
  InputCandidate row(const std::string& text, const std::string& comment, std::int64_t index) {
    InputCandidate made(text, comment, index);
    made.generation = engine->revision();
    return made;
  }
  ScriptedBridge::Session& session() { return harness.onlySession(); }
  std::vector<NineKeyChoiceMemory::Entry> remembered() const { return engine->choiceMemory().entries(); }
};

}  // namespace quillix::testing
