#include "kit/learning/input_data_error.h"
#include "kit/learning/learning_import_journal.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {
json::Value LearningImportJournal::toJson() const {
  validate();
  json::Value object{{"version", version_}, {"checkpoint", checkpoint_.toJson()}};
  if (pending_) object["pending"] = {{"id", pending_->id.text()}, {"target", pending_->target.toJson()}};
  return object;
}

Bytes LearningImportJournal::persistedData() const {
  Bytes data = bytesOf(json::write(toJson()));
  if (data.size() > static_cast<std::size_t>(checkpoint_.capacityProfile().journalBytes())) {
    fail(InputDataError::oversized);
  }
  return data;
}

LearningImportJournal LearningImportJournal::restore(ByteView data) {
  // The profile named inside is not known yet: the larger cap applies.
  const auto cap = LearningCapacityProfiles::largest(&LearningCapacityProfile::journalBytes);
  if (data.size() > static_cast<std::size_t>(cap)) fail(InputDataError::oversized);
  const json::Value value = json::parse(data);
  LearningImportJournal journal;
  journal.version_ = json::read<std::int64_t>(value, "version");
  if (journal.version_ != 1 && journal.version_ != 2) fail(JournalError::incompatibleVersion);
  journal.checkpoint_ = RimeLearningCheckpoint::fromJson(json::member(value, "checkpoint"));
  if (const auto* pending = json::findMember(value, "pending")) {
    journal.pending_ = Intent{json::read<encoding::Uuid>(*pending, "id"),
                              RimeLearningCheckpoint::fromJson(json::member(*pending, "target"))};
  }
  journal.validate();
  return journal;
}

}  // namespace quillix
