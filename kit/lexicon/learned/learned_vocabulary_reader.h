#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "kit/learning/model/learning_entry.h"
#include "kit/learning/publication/personal_data_epoch.h"

namespace quillix {

// What the learned-vocabulary list shows, with the personal epoch it was
// read under.
struct LearnedVocabularyReadResult {
  std::vector<LearningEntry> rows;
  // A published learning file was there and read.
  bool published = false;
  PersonalDataEpoch epoch;

  // Throws Failure<InputDataError>(invalidRecord) once a personal data reset
  // has happened since the read.
  void requireCurrent() const { epoch.requireCurrent(); }
};

// Reads the learning that the system's processes publish in a folder (the
// shared directory), never its data from before a personal data reset.
// Never writes.
struct LearnedVocabularyReader {
  // The published file's words, as the projection lists them, with no search
  // text. Throws the file's read and merge failures, and
  // Failure<InputDataError>(invalidRecord) when the folder's epoch changed
  // during the read. `afterProjection`, when given, runs between the
  // projection and the second epoch check: the place where a test resets.
  static LearnedVocabularyReadResult read(const std::filesystem::path& directory,
                                          const std::function<void()>& afterProjection = nullptr);
};

}  // namespace quillix
