#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>

#include "app/coordination/local_learning_coordination_factory.h"
#include "app/devices/process_device_sync.h"
#include "app/engine/live/live_engine_services.h"
#include "app/entry/command_line.h"
#include "app/entry/migration_mode.h"
#include "app/entry/registration_mode.h"
#include "app/frontend/checkpoints/mac_hidden_checkpoint_coordinator.h"
#include "app/main/server_mode.h"
#include "app/services/storage_ownership.h"
#include "app/settings/device_sync_window.h"
#include "app/textwindow/main_queue_pump.h"
#include "app/textwindow/text_window.h"
#include "platform/paths/paths.h"
#include "platform/tis/ibus_input_sources.h"

namespace {

// The storage folder for this process as `role`, or nothing once the
// refusal naming its holder is printed.
std::optional<quillix::StorageOwnership> ownStorage(std::string_view role) {
  const auto storage = quillix::paths::storageFolder();
  auto owner = quillix::StorageOwnership::claim(storage, role);
  if (!owner) std::cerr << quillix::StorageOwnership::refusal(storage) << '\n';
  return owner;
}

int runTextWindow(int argc, char** argv) {
  const auto owner = ownStorage("the text window");
  if (!owner) return 1;
  QApplication application(argc, argv);
  quillix::MainQueuePump pump;
  quillix::TextWindow::Environment environment;
  environment.makeEngine = [](quillix::EngineOptions options) {
    return quillix::NativeEngine::make(std::move(options),
                                       quillix::liveEngineServices(quillix::localLearningCoordinationFactory()));
  };
  // Learning reaches the learning files 15 s after the editor lost focus.
  auto& checkpoints = quillix::MacHiddenCheckpointCoordinator::shared();
  environment.checkpoints = &checkpoints;
  environment.settingsWindow = &quillix::DeviceSyncWindow::shared();
  quillix::TextWindow window(std::move(environment));
  checkpoints.setSecureEventInput([&window] {
    auto* focused = window.host().focused();
    return focused != nullptr && focused->secureEventInput();
  });
  window.show();
  const int status = application.exec();
  checkpoints.setSecureEventInput(nullptr);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  using Mode = quillix::entry::CommandLine::Mode;
  const auto line = quillix::entry::readCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  const auto usage = [] { return quillix::entry::usage(quillix::entry::installedBundle()); };
  switch (line.mode) {
    case Mode::help:
      std::cout << usage() << std::flush;
      return 0;
    case Mode::refused:
      std::cerr << "quillix: unknown option '" << line.refusedArgument << "'\n\n" << usage() << std::flush;
      return quillix::entry::refusedArgumentsStatus;
    case Mode::registration: {
      quillix::tis::IBusInputSources sources;
      return quillix::entry::runRegistration(quillix::paths::bundle(), sources, std::cout, std::cerr);
    }
    case Mode::migration: {
      // It writes the learning and the sync state as the server does, so it
      // never runs beside another process on the same folder.
      const auto owner = ownStorage("the cloud learning migration");
      if (!owner) return 3;
      return quillix::entry::runMigration(quillix::makeDeviceSyncSession, std::cout, std::cerr);
    }
    case Mode::textWindow:
      return runTextWindow(argc, argv);
    case Mode::server:
      break;
  }
  return quillix::runServer(argc, argv, line.startedByIBus, line.acceptance, line.settings);
}
