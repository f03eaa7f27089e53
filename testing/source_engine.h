#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/engine/native_engine.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/checkpoint/rime_learning_checkpoint.h"
#include "testing/engine_harness.h"
#include "platform/text/utf8.h"
#include "testing/files_on_disk.h"

namespace quillix::testing {

// `lead` followed by the i-th character from U+4E00 on: distinct texts of
// one shape.
inline std::string numbered(const std::string& lead, int i) {
  return lead + text::utf8(std::u32string(1, static_cast<char32_t>(U'\u4E00' + i)));
}

// An engine on the scripted bridge for the candidate sources that probe
// other input: its common-word prior, complete syllables and pins are
// given before it starts, in pinyin or nine-key mode.
struct SourceEngine {
  struct Setup {
    bool nineKey = false;
    std::map<std::string, std::uint64_t> prior;
    std::set<std::string> syllables;
    std::vector<std::pair<std::string, std::string>> pins;
  };

  EngineHarness harness;
  std::shared_ptr<NativeEngine> engine;

  explicit SourceEngine(const Setup& setup) {
    if (!setup.prior.empty()) {
      std::string list;
      for (const auto& [text, frequency] : setup.prior) list += text + "\t" + std::to_string(frequency) + "\n";
      placeFile(harness.shared / "essay.txt", list);
    }
    if (!setup.syllables.empty()) {
      // The list must hold a few hundred syllables to be read at all.
      std::string list;
      for (const auto& syllable : setup.syllables) list += syllable + "\n";
      for (char a = 'a'; a <= 'z'; ++a)
        for (char b = 'a'; b <= 'l'; ++b) list += std::string("vv") + a + b + "\n";
      placeFile(harness.shared.parent_path() / "semantic" / "pinyin-syllables.txt", list);
    }
    if (!setup.pins.empty()) {
      RimeLearningCheckpoint checkpoint(LearningCapacityProfiles::expanded10000());
      for (const auto& [reading, text] : setup.pins) checkpoint.setPinned(reading, text, true, "device");
      harness.coordinations.journal.emplace(checkpoint);
    }
    engine = harness.make();
    if (setup.nineKey) engine->setNineKeyInputForTesting(true);
  }

  ScriptedBridge& bridge() { return harness.bridge; }
  ScriptedBridge::Session& session() { return harness.onlySession(); }
  // Types the keys into an empty composition whose bridge lists `rows`.
  void type(const std::string& keys, std::vector<ScriptedBridge::Row> rows = {}) {
    for (char key : keys) engine->key(key, 0);
    session().batch = std::move(rows);
    session().unselectedStart = 0;
  }
  // The probe sessions the last source opened and closed, in the order they
  // were destroyed.
  std::vector<ScriptedBridge::Session> closedSince(std::size_t destroyedBefore) const {
    std::vector<ScriptedBridge::Session> closed;
    for (auto i = destroyedBefore; i < harness.bridge.destroyed.size(); ++i)
      closed.push_back(harness.bridge.destroyed[i].second);
    return closed;
  }
};

}  // namespace quillix::testing
