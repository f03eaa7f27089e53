#pragma once

#include <functional>
#include <string>
#include <utility>

#include "app/frontend/controller/quillix_controller.h"
#include "app/frontend/layout/candidate_placement.h"
#include "platform/imk/server.h"
#include "testing/app/fake_text_measurer.h"

namespace quillix::testing {

// A server whose controllers each take the environment the test gives at
// the moment the controller is made.
class ControllerServer final : public imk::Server {
 public:
  ControllerServer(std::function<QuillixController::Environment()> environment, imk::SystemCandidates* system)
      : imk::Server("test",
                    imk::ControllerFactory{std::string(QuillixController::className),
                                           [environment = std::move(environment)](imk::Server&, imk::TextClient* client) {
                                             return QuillixController::make(client, environment());
                                           }},
                    system) {}

  QuillixController& controller(imk::TextClient& of) {
    return static_cast<QuillixController&>(*controllerFor(of.identity(), &of));
  }
};

// One 1440 × 875 screen and text measured by character count.
inline void useTestScreen(MacCandidatePanel::Environment& panel) {
  static const FakeTextMeasurer measurer;
  panel.screens = [] { return ScreenFrames{875, {{0, 0, 1440, 875}}}; };
  panel.measurer = &measurer;
}

}  // namespace quillix::testing
