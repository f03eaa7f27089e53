#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/json/json.h"
#include "platform/json/json_reader.h"
#include "platform/url/url.h"

namespace quillix {

// The archive settings of one device. Built and read without checks;
// `validate()` says whether they are sound.
struct ActivityConfiguration {
  bool enabled = false;
  bool paused = false;
  std::optional<Url> endpoint;
  std::set<std::string> providers;
  std::set<std::string> excludedSourceApps;
  std::uint64_t consentVersion = 0;
  std::int64_t maxQueueBytes = 32 * 1024 * 1024;
  std::int64_t maxQueueEvents = 20'000;

  // Switched on, not paused, with consent, a server and a provider.
  bool collecting() const;

  // Fails with `invalidConfiguration`, or `invalidEndpoint` for an endpoint
  // that breaks the rule; changes nothing.
  void validate() const;

  // Keys are the field names; an absent endpoint is not written.
  json::Value toJson() const;
  // Every key but "endpoint" is required; a missing or null "endpoint" is
  // absent, one that is no URL is `invalidValue`.
  static ActivityConfiguration read(json::Reader& reader);
  static ActivityConfiguration decoded(std::string_view text);

  friend bool operator==(const ActivityConfiguration&, const ActivityConfiguration&) = default;
};

}  // namespace quillix
