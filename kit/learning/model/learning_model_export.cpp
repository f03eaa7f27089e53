#include <limits>

#include "kit/learning/archive/archive_writing.h"
#include "kit/learning/archive/learning_archive.h"
#include "kit/learning/model/learning_model.h"
#include "kit/learning/text/canonical_text.h"
#include "platform/failure.h"

namespace quillix {
namespace {

[[noreturn]] void archiveTooLarge() { fail(InputDataError::oversized); }

}  // namespace

template <typename Sink>
void LearningModel::writeArchive(Sink& sink, bool entriesValidated) const {
  const auto& profile = *capacityProfile_;
  if (entries_.size() > static_cast<std::size_t>(profile.termRows())) fail(InputDataError::oversized);
  if (!entriesValidated) {
    for (const auto& [key, entry] : entries_) entry.validate();
  }
  if (personalLexicon_) personalLexicon_->validate();
  // The map is ordered by the composed ids: the archive's id order.
  quillix::writeArchive(
      sink, {profile == LearningCapacityProfiles::legacy5000() ? 1 : 2, LearningArchive::schema, std::nullopt},
      [&](auto write) { for (const auto& [key, entry] : entries_) write(entry); }, personalLexicon_, profile);
}

Bytes LearningModel::exported() const {
  json::TextSink sink(static_cast<std::size_t>(capacityProfile_->learningArchiveBytes()), archiveTooLarge);
  // Most archives are a little smaller than their entries' texts suggest.
  sink.reserve(entries_.size() * 160);
  writeArchive(sink, false);
  return bytesOf(sink.text());
}

void LearningModel::requireExportable(bool entriesValidated) const {
  json::CountingSink sink(static_cast<std::size_t>(capacityProfile_->learningArchiveBytes()), archiveTooLarge);
  writeArchive(sink, entriesValidated);
}

void LearningModel::validateStoredEntries() const {
  if (entries_.size() > static_cast<std::size_t>(capacityProfile_->termRows())) fail(InputDataError::invalidRecord);
  for (const auto& [key, entry] : entries_) {
    if (!canonicallyEqual(key, entry.id())) fail(InputDataError::invalidRecord);
    entry.validate();
  }
  if (personalLexicon_) personalLexicon_->validate();
}

}  // namespace quillix
