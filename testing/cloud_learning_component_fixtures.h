#pragma once

#include <string>
#include <vector>

#include "kit/cloud/components/cloud_learning_component_migration.h"
#include "kit/cloud/components/cloud_learning_components.h"
#include "testing/cloud_learning_replica_fixtures.h"

namespace quillix::testing {

// A component record of `producer`.
inline LearningEntry componentRecord(const encoding::Uuid& producer, std::string reading, std::string text,
                                     std::uint64_t count, std::uint64_t generation = 0) {
  LearningEntry entry;
  entry.reading = std::move(reading);
  entry.text = std::move(text);
  entry.generation = generation;
  entry.counts[producer.text()] = count;
  return entry;
}

// `count` distinct records of `producer`, of two-syllable readings.
inline std::vector<LearningEntry> componentRecords(const encoding::Uuid& producer, std::size_t count,
                                                   std::uint64_t each = 1, std::size_t first = 0) {
  std::vector<LearningEntry> records;
  for (std::size_t i = first; i < first + count; ++i) {
    records.push_back(componentRecord(producer, "ci yu", "词" + std::to_string(i), each));
  }
  return records;
}

// The receipt the service gives for `publication` when it now holds `held`.
inline CloudLearningComponentReceipt receiptFor(const CloudLearningComponentPublication& publication,
                                                const std::vector<LearningEntry>& held, std::uint64_t revision) {
  return {publication.publicationID,
          publication.producerID,
          revision,
          publication.generation,
          publication.consentVersion,
          std::int64_t(publication.records.size()),
          CloudLearningComponents::digest(publication.producerID, held)};
}

}  // namespace quillix::testing
