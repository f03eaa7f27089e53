#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/coordination/cloud/apple_cloud_producer_snapshot.h"
#include "app/coordination/local_learning_coordinator.h"
#include "app/coordination/personal_lexicon_location.h"
#include "app/coordination/reset/personal_data_reset.h"
#include "kit/learning/model/learning_entry.h"
#include "testing/files_on_disk.h"
#include "testing/temporary_home.h"

namespace quillix::testing {

inline const encoding::Uuid& producerP() {
  static const encoding::Uuid id = encoding::Uuid::parse("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
  return id;
}

inline LearningEntry learned(std::string reading, std::string text, std::map<std::string, std::uint64_t> counts,
                             std::uint64_t generation = 0, bool deleted = false) {
  LearningEntry entry;
  entry.reading = std::move(reading);
  entry.text = std::move(text);
  entry.counts = std::move(counts);
  entry.generation = generation;
  entry.deleted = deleted;
  return entry;
}

// A temporary home with its storage folder and Shared directory, and a
// personal data reset that runs for real without the engine.
class ProducerFolder : public ::testing::Test {
 protected:
  // The reset's own local deletion, without the engine.
  ProducerFolder() {
    PersonalDataReset::setEngineClearing(
        [this] { PersonalDataReset::applyLocal(base, std::nullopt, shared, std::nullopt, std::nullopt); });
  }
  ~ProducerFolder() override { PersonalDataReset::setEngineClearing(nullptr); }

  std::filesystem::path folder() const { return AppleCloudProducerSnapshot::folder(shared); }
  std::filesystem::path fileOf(const encoding::Uuid& producer) const {
    return folder() / AppleCloudProducerSnapshot::fileName(producer);
  }
  static void resetPersonalData() { PersonalDataReset::request("test", std::nullopt, std::nullopt); }
  // Whether any file under the Shared directory holds `word`.
  bool sharedHolds(std::string_view word) const {
    for (const auto& item : std::filesystem::recursive_directory_iterator(shared)) {
      if (item.is_regular_file() && contentOf(item.path()).find(word) != std::string::npos) return true;
    }
    return false;
  }

  TemporaryHome home;
  std::filesystem::path base = PersonalLexiconLocation::directory().value();
  std::filesystem::path shared = LocalLearningCoordinator::sharedDirectory().value();
};

}  // namespace quillix::testing
