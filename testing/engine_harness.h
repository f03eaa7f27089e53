#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/engine/native_engine.h"
#include "platform/dispatch/main_queue.h"
#include "testing/manual_clock.h"
#include "testing/scripted_bridge.h"
#include "testing/scripted_coordination.h"
#include "testing/scripted_personal_reset.h"
#include "testing/temporary_home.h"

namespace quillix::testing {

// Engines on a scripted bridge, reset and coordination in a temporary home,
// with a shared data folder and a storage folder of their own. The display
// test given to the engines records every text it is asked about; their wall
// clock is the harness's.
struct EngineHarness {
  TemporaryHome home;
  ManualClock clock;
  ScriptedBridge bridge;
  ScriptedPersonalReset reset;
  ScriptedCoordinationFactory coordinations;
  std::filesystem::path shared = home.root() / "Resources" / "Rime";
  std::filesystem::path storage = home.root() / "Storage";
  std::vector<std::string> displayTested;

  EngineHarness() { std::filesystem::create_directories(shared); }
  ~EngineHarness() {
    // Choice memory writes queued by the test land before its home goes.
    NativeEngine::waitForChoicePersistenceForTesting();
    NativeEngine::resetStartRecordForTesting(bridge);
  }

  EngineServices services() {
    EngineServices services;
    services.bridge = &bridge;
    services.reset = &reset;
    services.makeCoordination = coordinations.factory();
    services.postToMain = [](std::function<void()> work) { dispatch::MainQueue::shared().async(std::move(work)); };
    services.glyphsSupported = [this](const std::string& text) {
      displayTested.push_back(text);
      return true;
    };
    services.clearGlyphCoverage = [this] { ++glyphCachesCleared; };
    services.clock = &clock;
    return services;
  }
  EngineOptions options() const {
    EngineOptions options;
    options.sharedResources = shared;
    options.storageBase = storage;
    return options;
  }
  std::shared_ptr<NativeEngine> make() { return NativeEngine::make(options(), services()); }
  std::shared_ptr<NativeEngine> make(EngineOptions options) { return NativeEngine::make(std::move(options), services()); }

  // The one session an engine owns on the scripted bridge.
  ScriptedBridge::Session& onlySession() {
    if (bridge.sessions.empty()) throw std::logic_error("the engine has no bridge session");
    return bridge.sessions.begin()->second;
  }

  int glyphCachesCleared = 0;
};

}  // namespace quillix::testing
