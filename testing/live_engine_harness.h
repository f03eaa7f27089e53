#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "app/engine/live/live_bridge.h"
#include "app/engine/live/live_engine_services.h"
#include "app/engine/native_engine.h"
#include "platform/dispatch/main_queue.h"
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

// One checkpoint of `engine` as the front end runs it: the refresh
// preparation, then the background synchronisation, each awaited on the
// main queue; nothing when either does not end within a minute.
inline std::optional<NativeEngine::LearningSyncResult> checkpointOnce(
    NativeEngine& engine, const std::optional<SnapshotPublisher>& publish = std::nullopt) {
  constexpr std::chrono::seconds bound(60);
  std::optional<LearningRefreshPreparation> prepared;
  engine.prepareLearningRefresh(publish, nullptr, [&](LearningRefreshPreparation p) { prepared = std::move(p); });
  if (!dispatch::MainQueue::shared().runUntil([&] { return prepared.has_value(); }, bound)) return std::nullopt;
  std::optional<NativeEngine::LearningSyncResult> result;
  NativeEngine::LearningSync sync;
  sync.publish = publish;
  sync.preparation = std::move(*prepared);
  sync.completion = [&](NativeEngine::LearningSyncResult r) { result = std::move(r); };
  engine.synchronizeLearningInBackground(std::move(sync));
  dispatch::MainQueue::shared().runUntil([&] { return result.has_value(); }, bound);
  return result;
}

}  // namespace quillix::testing
