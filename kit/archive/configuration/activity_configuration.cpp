#include "kit/archive/configuration/activity_configuration.h"

#include "kit/archive/activity_error.h"
#include "kit/archive/configuration/archive_endpoint.h"
#include "kit/archive/records/activity_event.h"
#include "platform/json/json_error.h"
#include "platform/json/json_stream_read.h"
#include "platform/url/url_error.h"

namespace quillix {
namespace {

constexpr std::int64_t minQueueBytes = 1 << 20;
constexpr std::int64_t maxQueueBytesLimit = 128 << 20;
constexpr std::int64_t maxQueueEventsLimit = 100'000;
constexpr std::size_t maxProviders = 32;
constexpr std::size_t maxExcludedSourceApps = 256;

void require(bool condition) {
  if (!condition) fail(ActivityError::invalidConfiguration);
}

json::Value stringArray(const std::set<std::string>& strings) {
  json::Value array = json::Value::array();
  for (const auto& text : strings) array.push_back(text);
  return array;
}

std::set<std::string> readStringSet(json::Reader& reader) {
  std::set<std::string> strings;
  json::readArray(reader, [&] { strings.insert(json::next<std::string>(reader)); });
  return strings;
}

Url readUrl(json::Reader& reader) {
  const auto text = json::next<std::string>(reader);
  try {
    return Url::parse(text);
  } catch (const Failure<UrlError>&) {
    fail(json::JsonError::invalidValue);
  }
}

}  // namespace

bool ActivityConfiguration::collecting() const {
  return enabled && !paused && consentVersion != 0 && endpoint && !providers.empty();
}

void ActivityConfiguration::validate() const {
  require(maxQueueBytes >= minQueueBytes && maxQueueBytes <= maxQueueBytesLimit);
  require(maxQueueEvents >= 1 && maxQueueEvents <= maxQueueEventsLimit);
  require(providers.size() <= maxProviders && excludedSourceApps.size() <= maxExcludedSourceApps);
  for (const auto& provider : providers) require(ActivityEvent::validProvider(provider));
  if (enabled) require(consentVersion != 0 && endpoint && !providers.empty());
  if (endpoint) requireArchiveEndpoint(*endpoint, false);
}

json::Value ActivityConfiguration::toJson() const {
  json::Value object = {
      {"enabled", enabled},
      {"paused", paused},
      {"providers", stringArray(providers)},
      {"excludedSourceApps", stringArray(excludedSourceApps)},
      {"consentVersion", consentVersion},
      {"maxQueueBytes", maxQueueBytes},
      {"maxQueueEvents", maxQueueEvents},
  };
  if (endpoint) object["endpoint"] = endpoint->text();
  return object;
}

ActivityConfiguration ActivityConfiguration::read(json::Reader& reader) {
  ActivityConfiguration configuration;
  json::Field fields[] = {
      {"enabled", [&] { configuration.enabled = json::next<bool>(reader); }, {}},
      {"paused", [&] { configuration.paused = json::next<bool>(reader); }, {}},
      {"providers", [&] { configuration.providers = readStringSet(reader); }, {}},
      {"excludedSourceApps", [&] { configuration.excludedSourceApps = readStringSet(reader); }, {}},
      {"consentVersion", [&] { configuration.consentVersion = json::next<std::uint64_t>(reader); }, {}},
      {"maxQueueBytes", [&] { configuration.maxQueueBytes = json::next<std::int64_t>(reader); }, {}},
      {"maxQueueEvents", [&] { configuration.maxQueueEvents = json::next<std::int64_t>(reader); }, {}},
      {"endpoint",
       [&] {
         if (reader.peek() == json::Reader::Kind::null) {
           reader.null();
         } else {
           configuration.endpoint = readUrl(reader);
         }
       },
       {}},
  };
  json::readFields(reader, fields);
  for (std::size_t i = 0; i + 1 < std::size(fields); ++i) fields[i].member.require();
  fields[std::size(fields) - 1].member.take();
  return configuration;
}

ActivityConfiguration ActivityConfiguration::decoded(std::string_view text) {
  return json::decodeStrictly(text, [](json::Reader& reader) { return read(reader); });
}

}  // namespace quillix
