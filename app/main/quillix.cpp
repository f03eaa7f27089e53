#include <cstdio>
#include <cstring>

#include <QApplication>

#include "app/coordination/local_learning_coordination_factory.h"
#include "app/engine/live_engine_services.h"
#include "app/textwindow/main_queue_pump.h"
#include "app/textwindow/text_window.h"

namespace {

int runTextWindow(int argc, char** argv) {
  QApplication application(argc, argv);
  quillix::MainQueuePump pump;
  quillix::TextWindow::Environment environment;
  environment.makeEngine = [](quillix::EngineOptions options) {
    return quillix::NativeEngine::make(std::move(options),
                                       quillix::liveEngineServices(quillix::localLearningCoordinationFactory()));
  };
  quillix::TextWindow window(std::move(environment));
  window.show();
  return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--text-window") == 0) return runTextWindow(argc, argv);
  }
  std::fprintf(stderr, "usage: quillix --text-window\n");
  return 64;
}
