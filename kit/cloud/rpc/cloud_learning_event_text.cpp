#include "kit/cloud/rpc/cloud_learning_event.h"
#include "platform/json/json_stream_read.h"

namespace quillix {
namespace {

template <typename Raw>
Raw fromRawText(json::Reader& reader, std::optional<Raw> (*fromRaw)(std::string_view)) {
  const auto value = fromRaw(json::next<std::string>(reader));
  if (!value) fail(json::JsonError::invalidValue);
  return *value;
}

}  // namespace

// Keys in byte order, as the JSON layer writes the tree of `toJson`.
void CloudLearningEvent::writeJson(json::TextSink& out) const {
  out.push('{');
  if (count_) {
    out.append("\"count\":");
    json::writeInteger(out, *count_);
    out.push(',');
  }
  out.append("\"device_seq\":");
  json::writeInteger(out, deviceSeq_);
  out.append(",\"event_id\":");
  json::writeString(out, eventID_.text());
  out.append(",\"kind\":");
  json::writeString(out, rawValue(kind_));
  out.append(",\"layout\":");
  json::writeString(out, rawValue(layout_));
  out.append(",\"observed_at\":");
  json::writeInteger(out, observedAt_);
  out.append(",\"reading\":");
  json::writeString(out, reading_);
  out.append(",\"term_generation\":");
  json::writeInteger(out, termGeneration_);
  out.append(",\"text\":");
  json::writeString(out, text_);
  out.push('}');
}

CloudLearningEvent CloudLearningEvent::readJson(json::Reader& reader) {
  CloudLearningEvent event;
  json::Field fields[] = {
      {"event_id", [&] { event.eventID_ = json::next<encoding::Uuid>(reader); }, {}},
      {"device_seq", [&] { event.deviceSeq_ = json::next<std::uint64_t>(reader); }, {}},
      {"kind", [&] { event.kind_ = fromRawText(reader, cloudLearningActionFromRaw); }, {}},
      {"reading", [&] { event.reading_ = json::next<std::string>(reader); }, {}},
      {"text", [&] { event.text_ = json::next<std::string>(reader); }, {}},
      {"layout", [&] { event.layout_ = fromRawText(reader, cloudLearningLayoutFromRaw); }, {}},
      {"term_generation", [&] { event.termGeneration_ = json::next<std::uint64_t>(reader); }, {}},
      {"observed_at", [&] { event.observedAt_ = json::next<std::uint64_t>(reader); }, {}},
      {"count",
       [&] {
         if (reader.peek() == json::Reader::Kind::null) {
           reader.null();
         } else {
           event.count_ = json::next<std::int64_t>(reader);
         }
       },
       {}},
  };
  json::readFields(reader, fields);
  // Reported in the order `fromJson` asks for the keys; "count" may be missing.
  for (const json::Field& field : fields) {
    if (field.key == "count") {
      field.member.take();
    } else {
      field.member.require();
    }
  }
  return event;
}

}  // namespace quillix
