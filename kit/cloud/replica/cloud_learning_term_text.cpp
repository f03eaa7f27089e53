#include "kit/cloud/replica/cloud_learning_term_text.h"

#include "platform/json/json_stream_read.h"

namespace quillix::cloudwire {

void writeTerm(json::TextSink& out, const CloudLearningTerm& term) {
  out.append("{\"layout\":");
  json::writeString(out, rawValue(term.layout));
  out.append(",\"pinned\":");
  json::writeBool(out, term.pinned);
  out.append(",\"reading\":");
  json::writeString(out, term.reading);
  out.append(",\"term_generation\":");
  json::writeInteger(out, term.termGeneration);
  out.append(",\"text\":");
  json::writeString(out, term.text);
  out.append(",\"weight\":");
  json::writeInteger(out, term.weight);
  out.push('}');
}

CloudLearningTerm readTerm(json::Reader& reader) {
  CloudLearningTerm term;
  json::Field fields[] = {
      {"reading", [&] { term.reading = json::next<std::string>(reader); }, {}},
      {"text", [&] { term.text = json::next<std::string>(reader); }, {}},
      {"layout",
       [&] {
         const auto layout = cloudLearningLayoutFromRaw(json::next<std::string>(reader));
         if (!layout) fail(json::JsonError::invalidValue);
         term.layout = *layout;
       },
       {}},
      {"term_generation", [&] { term.termGeneration = json::next<std::uint64_t>(reader); }, {}},
      {"weight", [&] { term.weight = json::next<std::int64_t>(reader); }, {}},
      {"pinned", [&] { term.pinned = json::next<bool>(reader); }, {}},
  };
  json::readFields(reader, fields);
  // Reported in the order the term's own reader asks for its keys.
  for (const json::Field& field : fields) field.member.require();
  return term;
}

}  // namespace quillix::cloudwire
