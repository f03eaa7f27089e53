#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kit/learning/archive/record_json.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/model/learning_entry.h"
#include "kit/learning/model/personal_lexicon_sync.h"
#include "platform/json/json.h"
#include "platform/json/json_text.h"

namespace quillix {

// The JSON texts of the learning records streamed straight from the
// records, byte for byte what writing their trees gives: keys in byte
// order, compact, strings escaped and numbers written as the JSON writer
// does.

// An object of unsigned counts, keyed in byte order as a std::map holds them.
template <typename Sink, typename Counts>
void writeCounts(Sink& sink, const Counts& counts) {
  sink.push('{');
  bool first = true;
  for (const auto& [key, count] : counts) {
    if (!first) sink.push(',');
    first = false;
    json::writeString(sink, key);
    sink.push(':');
    json::writeInteger(sink, count);
  }
  sink.push('}');
}

template <typename Sink>
void writeCapacityReference(Sink& sink, const LearningCapacityProfile& profile) {
  sink.append("{\"profile_id\":");
  json::writeString(sink, profile.id());
  sink.append(",\"profile_version\":");
  json::writeInteger(sink, profile.version());
  sink.push('}');
}

template <typename Sink>
void writeEntry(Sink& sink, const LearningEntry& entry) {
  sink.append("{\"counts\":");
  writeCounts(sink, entry.counts);
  sink.append(",\"deleted\":");
  json::writeBool(sink, entry.deleted);
  sink.append(",\"generation\":");
  json::writeInteger(sink, entry.generation);
  sink.append(",\"pinVersion\":{\"device\":");
  json::writeString(sink, entry.pinVersion.device);
  sink.append(",\"sequence\":");
  json::writeInteger(sink, entry.pinVersion.sequence);
  sink.append("},\"pinned\":");
  json::writeBool(sink, entry.pinned);
  sink.append(",\"reading\":");
  json::writeString(sink, entry.reading);
  sink.append(",\"text\":");
  json::writeString(sink, entry.text);
  sink.push('}');
}

// What heads an archive besides its entries: the recency archive also
// carries its algorithm's version.
struct ArchiveHeader {
  std::int64_t version;
  std::string_view schemaID;
  std::optional<std::int64_t> algorithmVersion;
};

// `forEachEntry(write)` calls `write(entry)` for every entry in archive
// order; each entry is written by the `writeEntry` of its type.
template <typename Sink, typename ForEachEntry>
void writeArchive(Sink& sink, const ArchiveHeader& header, ForEachEntry forEachEntry,
                  const std::optional<PersonalLexiconSync>& personalLexicon, const LearningCapacityProfile& profile) {
  sink.push('{');
  if (header.algorithmVersion) {
    sink.append("\"algorithmVersion\":");
    json::writeInteger(sink, *header.algorithmVersion);
    sink.push(',');
  }
  if (profile != LearningCapacityProfiles::legacy5000()) {
    sink.append("\"capacity_profile\":");
    writeCapacityReference(sink, profile);
    sink.push(',');
  }
  sink.append("\"entries\":[");
  bool first = true;
  forEachEntry([&](const auto& entry) {
    if (!first) sink.push(',');
    first = false;
    writeEntry(sink, entry);
  });
  sink.push(']');
  if (personalLexicon) {
    // A few thousand records at most: its tree costs little.
    sink.append(",\"personalLexicon\":");
    sink.append(json::write(toJson(*personalLexicon)));
  }
  sink.append(",\"schemaID\":");
  json::writeString(sink, header.schemaID);
  sink.append(",\"version\":");
  json::writeInteger(sink, header.version);
  sink.push('}');
}

}  // namespace quillix
