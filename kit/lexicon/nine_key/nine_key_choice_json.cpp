#include "kit/learning/input_data_error.h"
#include "kit/lexicon/nine_key/nine_key_choice_memory.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {

json::Value NineKeyChoiceMemory::toJson() const {
  json::Value entries = json::Value::array();
  for (const Entry& entry : entries_) {
    entries.push_back({{"code", entry.code},
                       {"reading", entry.reading},
                       {"text", entry.text},
                       {"context", entry.context},
                       {"count", entry.count}});
  }
  return {{"version", version_}, {"entries", std::move(entries)}};
}

std::string NineKeyChoiceMemory::encoded() const { return json::write(toJson()); }

NineKeyChoiceMemory NineKeyChoiceMemory::fromJson(const json::Value& value) {
  // The version first: it sets how many entries may be read at all.
  const auto listedVersion = json::read<std::int64_t>(value, "version");
  if (listedVersion < 1 || listedVersion > currentVersion) fail(InputDataError::incompatibleSchema);
  const auto version = static_cast<int>(listedVersion);
  const std::size_t limit = entryLimit(version);
  const json::Value& listed = json::asArray(json::member(value, "entries"));
  if (listed.size() > limit) fail(InputDataError::incompatibleSchema);
  std::vector<Entry> entries;
  entries.reserve(listed.size());
  for (const json::Value& item : listed) {
    json::asObject(item);
    entries.push_back({json::read<std::string>(item, "code"), json::read<std::string>(item, "reading"),
                       json::read<std::string>(item, "text"), json::read<std::string>(item, "context"),
                       json::read<std::int64_t>(item, "count")});
  }
  return NineKeyChoiceMemory(version, std::move(entries));
}

NineKeyChoiceMemory NineKeyChoiceMemory::decoded(std::string_view text) {
  if (text.size() > maximumBytes) fail(InputDataError::oversized);
  return fromJson(json::parse(text));
}

}  // namespace quillix
