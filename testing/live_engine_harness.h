#pragma once

#include <filesystem>
#include <memory>

#include "app/engine/live_bridge.h"
#include "app/engine/live_personal_reset.h"
#include "app/engine/native_engine.h"
#include "platform/dispatch/main_queue.h"
#include "testing/rime_fixture.h"
#include "testing/scripted_coordination.h"
#include "testing/temporary_home.h"

namespace quillix::testing {

// Engines on the real bridge and the application bundle's librime data, in a
// temporary home with a storage folder of their own; the personal data reset
// is the real one, the learning coordination scripted.
struct LiveEngineHarness {
  TemporaryHome home;
  ScriptedCoordinationFactory coordinations;
  std::filesystem::path storage = home.root() / "Storage";

  ~LiveEngineHarness() { NativeEngine::resetStartRecordForTesting(LiveBridge::shared()); }

  EngineServices services() {
    EngineServices services;
    services.bridge = &LiveBridge::shared();
    services.reset = &LivePersonalReset::shared();
    services.makeCoordination = coordinations.factory();
    services.postToMain = [](std::function<void()> work) { dispatch::MainQueue::shared().async(std::move(work)); };
    return services;
  }
  EngineOptions options() const {
    EngineOptions options;
    options.sharedResources = bundleRimeFolder();
    options.storageBase = storage;
    return options;
  }
  std::shared_ptr<NativeEngine> make() { return NativeEngine::make(options(), services()); }
};

}  // namespace quillix::testing
