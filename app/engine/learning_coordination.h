#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/coordination/recency/recency_coordinator.h"
#include "kit/learning/learning_import_journal.h"
#include "platform/defaults/defaults.h"

namespace quillix {

// What the engine asks of the learning coordination of its storage folder.
class LearningCoordination {
 public:
  virtual ~LearningCoordination() = default;

  // A new composition begins outside privacy mode.
  virtual void beginComposition() = 0;
  // The import journal; throws when it cannot be read.
  virtual LearningImportJournal readJournal() = 0;
  // Makes the recency order forget its previous observation (day, uptime and
  // boot), so the next one starts afresh; nothing without a recency order.
  virtual void forgetPreviousRecencyObservation() = 0;
  // The recency scores that candidate ranking reads.
  virtual RecencyCoordinator::Snapshot scoreSnapshot() const = 0;
};

// Opens the learning coordination of a storage folder, with the shared app
// group's defaults as its ranking preferences; its error stops the engine's
// start.
using LearningCoordinationFactory = std::function<std::shared_ptr<LearningCoordination>(
    const std::filesystem::path& storageFolder, std::optional<defaults::Defaults> rankingPreferences)>;

}  // namespace quillix
