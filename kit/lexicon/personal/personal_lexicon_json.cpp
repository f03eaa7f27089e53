#include "kit/lexicon/personal/personal_lexicon_json.h"

#include <optional>
#include <vector>

#include "kit/learning/archive/record_json.h"
#include "kit/learning/archive/record_reading.h"
#include "platform/json/json_stream_read.h"

namespace quillix {

std::string encodedLexicon(const PersonalLexicon& lexicon) {
  json::Value entries = json::Value::array();
  for (const auto& entry : lexicon.entries) entries.push_back(toJson(entry));
  json::Value object = json::Value::object();
  object["version"] = lexicon.version;
  object["entries"] = std::move(entries);
  if (lexicon.synchronization) object["synchronization"] = toJson(*lexicon.synchronization);
  return json::write(object);
}

PersonalLexicon decodedLexicon(std::string_view text) {
  return json::decodeStrictly(text, [](json::Reader& reader) {
    PersonalLexicon lexicon;
    std::optional<PersonalLexiconSync> synchronization;
    json::Field fields[] = {
        {"version", [&] { lexicon.version = json::next<std::int64_t>(reader); }, {}},
        {"entries",
         [&] { json::readArray(reader, [&] { lexicon.entries.push_back(readPersonalLexiconEntry(reader)); }); },
         {}},
        {"synchronization", [&] { synchronization = readPersonalLexiconSync(reader); }, {}},
    };
    json::readFields(reader, fields);
    fields[0].member.require();
    fields[1].member.require();
    fields[2].member.take();
    lexicon.synchronization = std::move(synchronization);
    return lexicon;
  });
}

}  // namespace quillix
