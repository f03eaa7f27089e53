#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/engine/learning_coordination.h"
#include "kit/learning/learning_capacity_profile.h"

namespace quillix::testing {

// Learning coordination that records what the engine asks of it and hands
// out the journal the test gives (none: reading it fails).
class ScriptedCoordination final : public LearningCoordination {
 public:
  std::filesystem::path storageFolder;
  std::optional<std::filesystem::path> rankingPreferencesFile;
  std::optional<LearningImportJournal> journal;
  int compositionsBegun = 0;
  int recencyObservationsForgotten = 0;
  bool currentScoreSnapshot = false;

  void beginComposition() override { ++compositionsBegun; }
  LearningImportJournal readJournal() override {
    if (!journal) throw std::runtime_error("no journal");
    return *journal;
  }
  void forgetPreviousRecencyObservation() override { ++recencyObservationsForgotten; }
  bool hasCurrentScoreSnapshot(double) override { return currentScoreSnapshot; }
};

// Makes scripted coordinations and keeps each one it made, newest last; it
// refuses while `refuse` is set.
struct ScriptedCoordinationFactory {
  std::vector<std::shared_ptr<ScriptedCoordination>> made;
  std::optional<LearningImportJournal> journal;
  bool refuse = false;

  LearningCoordinationFactory factory() {
    return [this](const std::filesystem::path& storage,
                  std::optional<defaults::Defaults> rankingPreferences) -> std::shared_ptr<LearningCoordination> {
      if (refuse) throw std::runtime_error("coordination refused");
      auto coordination = std::make_shared<ScriptedCoordination>();
      coordination->storageFolder = storage;
      if (rankingPreferences) coordination->rankingPreferencesFile = rankingPreferences->file();
      coordination->journal = journal;
      made.push_back(coordination);
      return coordination;
    };
  }
};

}  // namespace quillix::testing
