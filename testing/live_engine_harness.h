#pragma once

#include <filesystem>
#include <memory>

#include "app/engine/live/live_bridge.h"
#include "app/engine/live/live_engine_services.h"
#include "app/engine/native_engine.h"
#include "testing/rime_fixture.h"
#include "testing/scripted_coordination.h"
#include "testing/temporary_home.h"

namespace quillix::testing {

// Engines on the real bridge and the application bundle's librime data, in a
// temporary home with a storage folder of their own: the process's own
// services, with the learning coordination scripted. The candidate font's
// glyph check is the display test unless a test gives its own.
struct LiveEngineHarness {
  TemporaryHome home;
  ScriptedCoordinationFactory coordinations;
  std::filesystem::path storage = home.root() / "Storage";

  ~LiveEngineHarness() {
    NativeEngine::waitForChoicePersistenceForTesting();
    NativeEngine::resetStartRecordForTesting(LiveBridge::shared());
  }

  EngineServices services() { return liveEngineServices(coordinations.factory()); }
  EngineOptions options() const {
    EngineOptions options;
    options.sharedResources = bundleRimeFolder();
    options.storageBase = storage;
    return options;
  }
  std::shared_ptr<NativeEngine> make() { return NativeEngine::make(options(), services()); }
  // An engine with the caller's options, in the harness's folders.
  std::shared_ptr<NativeEngine> make(EngineOptions given) {
    given.sharedResources = bundleRimeFolder();
    given.storageBase = storage;
    return NativeEngine::make(std::move(given), services());
  }
};

}  // namespace quillix::testing
