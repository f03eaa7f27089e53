#include "app/main/server_mode.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <iostream>
#include <memory>

#include "app/archivecapture/activity_archive_location.h"
#include "app/archivecapture/live_activity_archive_capture.h"
#include "app/coordination/local_learning_coordination_factory.h"
#include "app/coordination/reset/personal_data_reset.h"
#include "app/devices/device_sync_model.h"
#include "app/engine/live/live_engine_services.h"
#include "app/entry/bundle_identity.h"
#include "app/entry/quillix_application_delegate.h"
#include "app/frontend/checkpoints/mac_hidden_checkpoint_coordinator.h"
#include "app/frontend/controller/acceptance_log.h"
#include "app/frontend/controller/quillix_controller.h"
#include "app/services/storage_ownership.h"
#include "app/settings/archive/activity_archive_model.h"
#include "app/settings/device_sync_window.h"
#include "app/textwindow/main_queue_pump.h"
#include "app/textwindow/qt_pasteboard.h"
#include "platform/bundle/info_plist.h"
#include "platform/dispatch/main_queue.h"
#include "platform/imk/ibus/ibus_input_server.h"
#include "platform/notify/cross_process_center.h"
#include "platform/pasteboard/pasteboard.h"
#include "platform/paths/paths.h"

namespace quillix {
namespace {

double primaryScreenHeight() {
  const auto* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().height() : 0;
}

}  // namespace

int runServer(int argc, char** argv, bool startedByIBus, bool acceptanceLines, bool settings) {
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  MainQueuePump pump;
  acceptance::enable(acceptanceLines);

  const auto bundle = paths::bundle();
  const auto plist = bundle ? bundle::InfoPlist::ofBundle(*bundle) : bundle::InfoPlist();
  const std::string connection =
      plist.string("InputMethodConnectionName").value_or(std::string(entry::defaultConnectionName));

  // Made before the IBus server, so that its controllers outlive the host's last focus.
  std::unique_ptr<imk::Server> server;
  imk::IBusInputServer ibus({std::string(entry::bundleIdentifier), connection, std::string(entry::displayName),
                             plist.string("CFBundleVersion").value_or("")},
                            primaryScreenHeight);
  pasteboard::install(std::make_shared<QtPasteboard>());
  ActivityArchiveCapture& archive = LiveActivityArchiveCapture::shared();
  // The archive's pass runs in each cycle of the devices loop, and its local
  // data goes first when the device leaves its group.
  DeviceSyncModel::setArchivePass(
      std::shared_ptr<ActivityArchivePassPort>(&ActivityArchiveModel::shared(), [](ActivityArchivePassPort*) {}));
  PersonalDataReset::setArchivePurge(ActivityArchiveLocation::purgeForConfirmedDeparture);
  DeviceSyncWindow& settingsWindow = DeviceSyncWindow::shared();

  QuillixController::Environment controllers;
  controllers.makeEngine = [](EngineOptions options) {
    return NativeEngine::make(std::move(options), liveEngineServices(localLearningCoordinationFactory()));
  };
  controllers.systemCandidates = &ibus.systemCandidates();
  controllers.archive = &archive;
  controllers.settingsWindow = &settingsWindow;
  // Learning reaches the learning files 15 s after the last field lost focus.
  auto& checkpoints = MacHiddenCheckpointCoordinator::shared();
  controllers.checkpoints = &checkpoints;
  checkpoints.setSecureEventInput([&ibus] { return ibus.focusedSecureInput(); });

  int status = 0;
  // Taken once this process serves, for its whole life.
  std::optional<StorageOwnership> owner;
  QuillixApplicationDelegate::Environment environment;
  environment.controllerClass = plist.string("InputMethodServerControllerClass");
  environment.createServer = [&] {
    server = std::make_unique<imk::Server>(
        connection,
        imk::ControllerFactory{std::string(QuillixController::className),
                               [controllers](imk::Server&, imk::TextClient* client) -> std::shared_ptr<imk::Controller> {
                                 return QuillixController::make(client, controllers);
                               }},
        &ibus.systemCandidates());
    switch (ibus.start(*server, startedByIBus)) {
      case imk::IBusInputServer::Start::serving:
        owner = StorageOwnership::claim(paths::storageFolder(), "the input method server");
        if (owner) return QuillixApplicationDelegate::ServerStart::created;
        std::cerr << StorageOwnership::refusal(paths::storageFolder()) << '\n';
        break;
      case imk::IBusInputServer::Start::alreadyServed:
        return QuillixApplicationDelegate::ServerStart::alreadyRunning;
      case imk::IBusInputServer::Start::unavailable:
        break;
    }
    return QuillixApplicationDelegate::ServerStart::failed;
  };
  environment.startBackgroundPairing = [] { DeviceSyncModel::shared().startBackgroundPairing(); };
  environment.archive = &archive;
  environment.settingsWindow = &settingsWindow;
  environment.mainQueue = &dispatch::MainQueue::shared();
  environment.terminate = [&status](int code) {
    status = code;
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  };
  environment.postReopen = [] { notify::CrossProcessCenter::shared().post(entry::reopenNotification); };
  environment.err = &std::cerr;
  environment.acceptance = acceptanceLines;
  environment.settings = settings;
  QuillixApplicationDelegate delegate(std::move(environment));

  // Posted by a second start of the server, which may come as soon as this
  // one owns its IBus name: observed before launching, so none is missed,
  // and handled on the main queue, after the launch, only if this one serves.
  const notify::ObserverToken reopen =
      notify::CrossProcessCenter::shared().addObserver(std::string(entry::reopenNotification), [&delegate] {
        dispatch::MainQueue::shared().async([&delegate] {
          if (delegate.serving()) delegate.applicationShouldHandleReopen();
        });
      });
  QTimer::singleShot(0, [&] { delegate.applicationDidFinishLaunching(); });
  application.exec();
  checkpoints.setSecureEventInput(nullptr);
  notify::CrossProcessCenter::shared().removeObserver(reopen);
  return status;
}

}  // namespace quillix
