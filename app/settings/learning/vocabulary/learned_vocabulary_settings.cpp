#include "app/settings/learning/vocabulary/learned_vocabulary_settings.h"

#include <exception>
#include <variant>

#include "app/coordination/local_learning_coordinator.h"
#include "app/settings/learning/reads/settings_read_queue.h"
#include "kit/learning/input_data_error.h"
#include "platform/dispatch/main_queue.h"
#include "platform/failure.h"
#include "platform/text/unicode.h"

namespace quillix {

LearnedVocabularySettings::LearnedVocabularySettings(DirectoryProvider directory, Reader reader,
                                                     dispatch::DispatchQueue* background)
    : directory_(directory ? std::move(directory) : DirectoryProvider(&LocalLearningCoordinator::sharedDirectory)),
      reader_(reader ? std::move(reader)
                     : Reader([](const std::filesystem::path& folder) { return LearnedVocabularyReader::read(folder); })),
      background_(background ? background : &settingsReadQueue()) {}

LearnedVocabularySettings::~LearnedVocabularySettings() {
  if (resetObserver_) PersonalDataReset::removeObserver(*resetObserver_);
}

void LearnedVocabularySettings::setQuery(std::string query) {
  cells_->query = std::move(query);
  cells_->notify();
}

std::string LearnedVocabularySettings::trimmedQuery() const { return text::trimmedWhiteSpace(cells_->query); }

std::vector<LearningEntry> LearnedVocabularySettings::visible() const {
  const std::string query = trimmedQuery();
  if (query.empty()) return cells_->entries;
  std::vector<LearningEntry> shown;
  for (const LearningEntry& entry : cells_->entries) {
    if (text::containsIgnoringCase(entry.text, query) || text::containsIgnoringCase(entry.reading, query)) {
      shown.push_back(entry);
    }
  }
  return shown;
}

std::string LearnedVocabularySettings::header() const {
  if (!trimmedQuery().empty()) return "匹配 · " + std::to_string(visible().size()) + " 条";
  return "已保存的学习记录 · " + std::to_string(cells_->entries.size()) + " 条";
}

std::optional<std::string> LearnedVocabularySettings::emptyText() const {
  if (cells_->loading || cells_->error || !visible().empty()) return std::nullopt;
  if (!trimmedQuery().empty()) return noMatchText;
  return cells_->snapshotPublished ? noRowsText : unpublishedText;
}

void LearnedVocabularySettings::reload() {
  if (cells_->loading) return;
  const encoding::Uuid request = encoding::Uuid::random();
  cells_->requestID = request;
  cells_->loading = true;
  cells_->error.reset();
  cells_->entries.clear();
  cells_->notify();

  using Outcome = std::variant<LearnedVocabularyReadResult, std::exception_ptr>;
  std::weak_ptr<Cells> weak = cells_;
  background_->async([weak, request, directory = directory_(), reader = reader_] {
    Outcome outcome = std::exception_ptr();
    try {
      if (!directory) fail(InputDataError::invalidRecord);
      outcome = reader(*directory);
    } catch (...) {
      outcome = std::current_exception();
    }
    dispatch::MainQueue::shared().async([weak, request, outcome = std::move(outcome)] {
      const std::shared_ptr<Cells> cells = weak.lock();
      if (!cells || !(cells->requestID == request)) return;
      cells->loading = false;
      const auto* result = std::get_if<LearnedVocabularyReadResult>(&outcome);
      bool current = false;
      if (result) {
        try {
          result->requireCurrent();
          current = true;
        } catch (...) {
        }
      }
      if (result && current) {
        cells->entries = result->rows;
        cells->snapshotPublished = result->published;
      } else {
        cells->entries.clear();
        cells->snapshotPublished = false;
        cells->error = result ? resetText : unreadableText;
      }
      cells->notify();
    });
  });
}

void LearnedVocabularySettings::appear() {
  if (!resetObserver_) {
    std::weak_ptr<Cells> weak = cells_;
    resetObserver_ = PersonalDataReset::observe([this, weak] {
      if (weak.lock()) personalDataWasReset();
    });
  }
  reload();
}

void LearnedVocabularySettings::disappear() {
  if (resetObserver_) PersonalDataReset::removeObserver(*resetObserver_);
  resetObserver_.reset();
  cells_->requestID = encoding::Uuid::random();
  cells_->loading = false;
  cells_->notify();
}

void LearnedVocabularySettings::personalDataWasReset() {
  // A read in flight may have captured the new epoch twice yet read the old
  // files, so it is dropped rather than trusted to notice the reset.
  cells_->requestID = encoding::Uuid::random();
  cells_->loading = false;
  cells_->entries.clear();
  cells_->snapshotPublished = false;
  cells_->error = resetText;
  cells_->notify();
}

}  // namespace quillix
