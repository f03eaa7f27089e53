#include <map>
#include <optional>

#include <algorithm>
#include <vector>

#include "kit/learning/archive/archive_writing.h"
#include "kit/learning/archive/record_json.h"
#include "kit/learning/archive/record_reading.h"
#include "kit/learning/capacity/learning_capacity_reference.h"
#include "kit/learning/model/learning_model.h"
#include "kit/learning/text/canonical_text.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"
#include "platform/json/json_stream_read.h"

namespace quillix {
namespace {

constexpr const char* flatKeys[] = {"entries", "learningEnabled", "personalLexicon"};

}  // namespace

json::Value LearningModel::stored() const {
  validateStoredEntries();
  json::Value entries = json::Value::object();
  for (const auto& [key, entry] : entries_) entries[entry.id()] = toJson(entry);
  json::Value body{{"entries", std::move(entries)}, {"learningEnabled", learningEnabled_}};
  if (personalLexicon_) body["personalLexicon"] = toJson(*personalLexicon_);
  if (*capacityProfile_ == LearningCapacityProfiles::legacy5000()) return body;
  return {{"capacity_profile", LearningCapacityReference(*capacityProfile_).toJson()},
          {"profiled_model", std::move(body)}};
}

template <typename Sink>
void LearningModel::writeStored(Sink& sink) const {
  const bool flat = *capacityProfile_ == LearningCapacityProfiles::legacy5000();
  if (!flat) {
    sink.append("{\"capacity_profile\":");
    writeCapacityReference(sink, *capacityProfile_);
    sink.append(",\"profiled_model\":");
  }
  // Keyed by each entry's own id, in byte order: the map's order of composed
  // ids, unless some text is held uncomposed.
  std::vector<std::pair<std::string, const LearningEntry*>> ids;
  ids.reserve(entries_.size());
  bool ordered = true;
  for (const auto& [key, entry] : entries_) {
    ids.emplace_back(entry.id(), &entry);
    if (ids.size() > 1 && !(ids[ids.size() - 2].first < ids.back().first)) ordered = false;
  }
  if (!ordered) std::sort(ids.begin(), ids.end());
  sink.append("{\"entries\":{");
  bool first = true;
  for (const auto& [id, entry] : ids) {
    if (!first) sink.push(',');
    first = false;
    json::writeString(sink, id);
    sink.push(':');
    writeEntry(sink, *entry);
  }
  sink.append("},\"learningEnabled\":");
  json::writeBool(sink, learningEnabled_);
  if (personalLexicon_) {
    sink.append(",\"personalLexicon\":");
    sink.append(json::write(toJson(*personalLexicon_)));
  }
  sink.push('}');
  if (!flat) sink.push('}');
}

template void LearningModel::writeStored(json::TextSink& sink) const;

namespace {

// The body of a stored model as it was read: the entries that read, by key,
// and the failure of the first key that did not, in key order.
struct StoredBody {
  std::map<std::string, LearningEntry> entries;
  json::FirstFailureByKey failedEntry;
  bool learningEnabled = true;
  std::optional<PersonalLexiconSync> personalLexicon;
  json::Field fields[3];

  explicit StoredBody(json::Reader& reader)
      : fields{{"entries",
                [this, &reader] {
                  json::requireKind(reader, json::Reader::Kind::object);
                  reader.beginObject();
                  while (reader.nextMember()) {
                    const std::string key = reader.key();
                    auto failure = json::readOrKeepFailure(reader, [&] {
                      // An entry of more devices than any entry may have
                      // fails its check; what it held past that is not kept.
                      auto entry = readLearningEntry(reader, LearningEntry::maximumDevices);
                      if (failedEntry.precedes(key)) entries.insert_or_assign(key, std::move(entry));
                    });
                    if (failure) failedEntry.offer(key, failure);
                  }
                },
                {}},
               {"learningEnabled", [this, &reader] { learningEnabled = json::next<bool>(reader); }, {}},
               {"personalLexicon", [this, &reader] { personalLexicon = readPersonalLexiconSync(reader); }, {}}} {}

  json::Field* field(std::string_view key) {
    for (auto& candidate : fields) {
      if (candidate.key == key) return &candidate;
    }
    return nullptr;
  }
};

}  // namespace

LearningModel LearningModel::readStored(json::Reader& reader) {
  LearningModel model;
  std::optional<LearningCapacityReference> reference;
  StoredBody flat(reader);
  StoredBody profiled(reader);
  json::Member referenceMember;
  json::Member profiledMember;
  json::readObject(
      reader,
      [&](std::string_view key) -> json::Member* {
        if (key == "capacity_profile") return &referenceMember;
        if (key == "profiled_model") return &profiledMember;
        auto* field = flat.field(key);
        return field ? &field->member : nullptr;
      },
      [&](std::string_view key) {
        if (key == "capacity_profile") {
          reference = readCapacityReference(reader);
        } else if (key == "profiled_model") {
          json::readFields(reader, profiled.fields);
        } else {
          flat.field(key)->read();
        }
      });

  StoredBody* body = &flat;
  if (referenceMember.present) {
    referenceMember.require();
    const auto& profile = reference->resolved();
    if (profile != LearningCapacityProfiles::expanded10000()) fail(InputDataError::incompatibleSchema);
    for (const char* key : flatKeys) {
      if (flat.field(key)->member.present) fail(InputDataError::incompatibleSchema);
    }
    profiledMember.require();
    body = &profiled;
    model.capacityProfile_ = &profile;
  } else if (profiledMember.present) {
    fail(InputDataError::incompatibleSchema);
  }
  body->field("entries")->member.require();
  for (auto& [id, entry] : body->entries) {
    if (!body->failedEntry.precedes(id)) break;
    // Two keys that differ only in composition name one word.
    if (!model.entries_.emplace(canonicalText(id), std::move(entry)).second) fail(InputDataError::duplicateEntry);
  }
  body->failedEntry.rethrow();
  body->field("learningEnabled")->member.require();
  model.learningEnabled_ = body->learningEnabled;
  if (body->field("personalLexicon")->member.take()) model.personalLexicon_ = std::move(body->personalLexicon);
  model.validateStoredEntries();
  return model;
}

LearningModel LearningModel::fromStored(std::string_view text) {
  return json::decodeStrictly(text, [](json::Reader& reader) { return readStored(reader); });
}

}  // namespace quillix
