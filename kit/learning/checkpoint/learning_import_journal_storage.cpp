#include "kit/learning/input_data_error.h"
#include "platform/json/json_text.h"
#include "kit/learning/checkpoint/learning_import_journal.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"
#include "platform/json/json_stream_read.h"

namespace quillix {
json::Value LearningImportJournal::toJson() const {
  validate();
  json::Value object{{"version", version_}, {"checkpoint", checkpoint_.toJson()}};
  if (pending_) object["pending"] = {{"id", pending_->id.text()}, {"target", pending_->target.toJson()}};
  return object;
}

Bytes LearningImportJournal::persistedData() const {
  validate();
  json::TextSink sink(static_cast<std::size_t>(checkpoint_.capacityProfile().journalBytes()),
                      [] { fail(InputDataError::oversized); });
  sink.append("{\"checkpoint\":");
  checkpoint_.writeState(sink);
  if (pending_) {
    sink.append(",\"pending\":{\"id\":");
    json::writeString(sink, pending_->id.text());
    sink.append(",\"target\":");
    pending_->target.writeState(sink);
    sink.push('}');
  }
  sink.append(",\"version\":");
  json::writeInteger(sink, version_);
  sink.push('}');
  return bytesOf(sink.text());
}

LearningImportJournal LearningImportJournal::restore(ByteView data) {
  // The profile named inside is not known yet: the larger cap applies.
  const auto cap = LearningCapacityProfiles::largest(&LearningCapacityProfile::journalBytes);
  if (data.size() > static_cast<std::size_t>(cap)) fail(InputDataError::oversized);
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  return json::decodeStrictly(text, [](json::Reader& reader) {
    LearningImportJournal journal;
    std::optional<encoding::Uuid> id;
    std::optional<RimeLearningCheckpoint> target;
    json::Field intent[] = {
        {"id", [&] { id = json::next<encoding::Uuid>(reader); }, {}},
        {"target", [&] { target = RimeLearningCheckpoint::read(reader); }, {}},
    };
    json::Field fields[] = {
        {"version", [&] { journal.version_ = json::next<std::int64_t>(reader); }, {}},
        {"checkpoint", [&] { journal.checkpoint_ = RimeLearningCheckpoint::read(reader); }, {}},
        {"pending", [&] { json::readFields(reader, intent); }, {}},
    };
    json::readFields(reader, fields);
    fields[0].member.require();
    if (journal.version_ != 1 && journal.version_ != 2) fail(JournalError::incompatibleVersion);
    fields[1].member.require();
    if (fields[2].member.take()) {
      intent[0].member.require();
      intent[1].member.require();
      journal.pending_ = Intent{*id, std::move(*target)};
    }
    journal.validate();
    return journal;
  });
}

}  // namespace quillix
