#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frontend/session/mac_input_session.h"
#include "testing/engine_harness.h"
#include "testing/fake_candidate_reranker.h"
#include "testing/input_session_driver.h"
#include "testing/manual_queue.h"
#include "testing/scripted_session_choices.h"

namespace quillix::testing {

// An input session over the scripted bridge with rows the test lays out,
// the engine's choices scripted, the main queue under a virtual clock and,
// when asked, a re-ranker over a folder holding a dummy model.
struct CandidateSessionFixture {
  EngineHarness harness;
  ManualQueue queue;
  std::shared_ptr<NativeEngine> engine = harness.make();
  std::shared_ptr<ScriptedSessionChoices> choices = std::make_shared<ScriptedSessionChoices>(*engine);
  std::shared_ptr<FakeCandidateReranker> ranker;
  // Makes the session's re-ranker instead of the fake one, when set.
  std::function<std::shared_ptr<CandidateReranker>(const std::filesystem::path&)> makeRanker;
  std::filesystem::path semanticFolder = harness.home.root() / "semantic-mac";
  bool semanticEnabled = true;
  int beeps = 0;
  MacInputSession::PairingSettings pairing;
  std::unique_ptr<InputSessionDriver> driver;

  // Rows named "r0", "r1", ... with the reading "ni".
  static std::vector<ScriptedBridge::Row> numberedRows(int count) {
    std::vector<ScriptedBridge::Row> rows;
    for (int i = 0; i < count; ++i) rows.push_back({"r" + std::to_string(i), "ni", i});
    return rows;
  }

  InputSessionDriver& start(DesktopCandidateLayout layout = {}, bool withModel = false) {
    std::filesystem::create_directories(semanticFolder);
    if (withModel) std::filesystem::create_directories(semanticFolder / "MacBERT.mlmodelc");
    driver = std::make_unique<InputSessionDriver>(engine, false, [&, layout](MacInputSession::Options& options) {
      options.candidateLayout = layout;
      options.choices = choices;
      options.mainQueue = &queue;
      options.semanticEnabled = [this] { return semanticEnabled; };
      options.beep = [this] { ++beeps; };
      options.symbolPairingSettings = [this] { return pairing; };
      options.semanticDirectory = semanticFolder;
      options.makeRanker = [this](const std::filesystem::path& folder) -> std::shared_ptr<CandidateReranker> {
        if (makeRanker) return makeRanker(folder);
        ranker = std::make_shared<FakeCandidateReranker>(folder, queue);
        return ranker;
      };
    });
    return *driver;
  }

  // A new engine, started under what the harness now holds (such as a
  // journal of pins).
  void remakeEngine() {
    driver.reset();
    engine.reset();
    engine = harness.make();
    choices = std::make_shared<ScriptedSessionChoices>(*engine);
  }

  // The rows the bridge offers for whatever is typed next.
  void offer(std::vector<ScriptedBridge::Row> rows) { harness.onlySession().batch = std::move(rows); }
};

}  // namespace quillix::testing
