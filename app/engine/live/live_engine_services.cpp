#include "app/engine/live/live_engine_services.h"

#include "app/coordination/personal_lexicon_location.h"
#include "app/coordination/reset/personal_data_reset.h"
#include "app/engine/live/live_bridge.h"
#include "app/engine/live/live_personal_reset.h"
#include "app/services/candidate_glyph_support.h"
#include "platform/dispatch/main_queue.h"

namespace quillix {

void NativeEngine::clearOwnedDataAfterConfirmedReset() {
  clearOwnedDataAfterConfirmedReset(LiveBridge::shared(), LivePersonalReset::shared(),
                                    PersonalLexiconLocation::directory());
}

EngineServices liveEngineServices(LearningCoordinationFactory makeCoordination) {
  // A confirmed reset in this process also forgets the engines' bridge start.
  PersonalDataReset::setEngineClearing([] { NativeEngine::clearOwnedDataAfterConfirmedReset(); });
  EngineServices services;
  services.bridge = &LiveBridge::shared();
  services.reset = &LivePersonalReset::shared();
  services.makeCoordination = std::move(makeCoordination);
  services.postToMain = [](std::function<void()> work) { dispatch::MainQueue::shared().async(std::move(work)); };
  services.glyphsSupported = [](const std::string& text) { return CandidateGlyphSupport::supports(text); };
  services.clearGlyphCoverage = [] { CandidateGlyphSupport::clearCache(); };
  return services;
}

}  // namespace quillix
