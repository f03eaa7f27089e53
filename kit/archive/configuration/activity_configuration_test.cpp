#include "kit/archive/configuration/activity_configuration.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/json/json.h"
#include "platform/json/json_error.h"
#include "testing/activity_failure.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

using testing::activityFailureOf;

// Enabled, collecting and sound: every case below changes one thing.
ActivityConfiguration sound() {
  ActivityConfiguration configuration;
  configuration.enabled = true;
  configuration.endpoint = Url::parse("https://archive.example/v/");
  configuration.providers = {"ime.commit.v1"};
  configuration.excludedSourceApps = {"com.example.vault"};
  configuration.consentVersion = 3;
  return configuration;
}

std::set<std::string> numbered(std::size_t count, const std::string& stem) {
  std::set<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.insert(stem + std::to_string(i));
  return names;
}

TEST(ActivityConfiguration, TheDefaultIsDisabledAndSound) {
  const ActivityConfiguration configuration;
  EXPECT_FALSE(configuration.enabled || configuration.paused || configuration.endpoint);
  EXPECT_EQ(configuration.maxQueueBytes, 33'554'432);
  EXPECT_EQ(configuration.maxQueueEvents, 20'000);
  EXPECT_EQ(configuration.consentVersion, 0u);
  EXPECT_FALSE(configuration.collecting());
  EXPECT_EQ(activityFailureOf([&] { configuration.validate(); }), "none");
}

TEST(ActivityConfiguration, ValidationChecksBoundsProvidersConsentAndEndpoint) {
  using Change = std::function<void(ActivityConfiguration&)>;
  struct Case {
    const char* name;
    Change change;
    const char* outcome;
  };
  const auto provider = [](std::string identifier) {
    return [=](ActivityConfiguration& c) { c.providers = {identifier}; };
  };
  const auto disabled = [](const char* endpoint) {
    return [=](ActivityConfiguration& c) {
      c = ActivityConfiguration();
      c.endpoint = Url::parse(endpoint);
    };
  };
  const Case cases[] = {
      {"sound", [](auto&) {}, "none"},
      {"bytes 1 MiB - 1", [](auto& c) { c.maxQueueBytes = 1'048'575; }, "invalidConfiguration"},
      {"bytes 1 MiB", [](auto& c) { c.maxQueueBytes = 1'048'576; }, "none"},
      {"bytes 128 MiB", [](auto& c) { c.maxQueueBytes = 134'217'728; }, "none"},
      {"bytes 128 MiB + 1", [](auto& c) { c.maxQueueBytes = 134'217'729; }, "invalidConfiguration"},
      {"events 0", [](auto& c) { c.maxQueueEvents = 0; }, "invalidConfiguration"},
      {"events 1", [](auto& c) { c.maxQueueEvents = 1; }, "none"},
      {"events 100000", [](auto& c) { c.maxQueueEvents = 100'000; }, "none"},
      {"events 100001", [](auto& c) { c.maxQueueEvents = 100'001; }, "invalidConfiguration"},
      {"32 providers", [](auto& c) { c.providers = numbered(32, "p"); }, "none"},
      {"33 providers", [](auto& c) { c.providers = numbered(33, "p"); }, "invalidConfiguration"},
      {"256 exclusions", [](auto& c) { c.excludedSourceApps = numbered(256, "a b/"); }, "none"},
      {"257 exclusions", [](auto& c) { c.excludedSourceApps = numbered(257, "a"); }, "invalidConfiguration"},
      {"provider of 96 bytes", provider(std::string(96, 'p')), "none"},
      {"provider of 97 bytes", provider(std::string(97, 'p')), "invalidConfiguration"},
      {"empty provider", provider(""), "invalidConfiguration"},
      {"provider with a space", provider("ime commit"), "invalidConfiguration"},
      {"provider with a slash", provider("ime/commit"), "invalidConfiguration"},
      {"provider not ASCII", provider("imé"), "invalidConfiguration"},
      {"mixed provider", provider("Ab-9_x.Y"), "none"},
      {"enabled without consent", [](auto& c) { c.consentVersion = 0; }, "invalidConfiguration"},
      {"enabled without endpoint", [](auto& c) { c.endpoint.reset(); }, "invalidConfiguration"},
      {"enabled without providers", [](auto& c) { c.providers.clear(); }, "invalidConfiguration"},
      {"enabled and bare", [](auto& c) { c = ActivityConfiguration(); c.enabled = true; }, "invalidConfiguration"},
      {"disabled over plain http", disabled("http://example.com"), "invalidEndpoint"},
      {"disabled with an empty query", disabled("https://h/?"), "invalidEndpoint"},
      {"disabled over loopback http", disabled("http://127.0.0.1:8080"), "invalidEndpoint"},
      {"paused", [](auto& c) { c.paused = true; }, "none"},
      // The first failed check decides.
      {"bounds before endpoint", [](auto& c) { c.maxQueueEvents = 0; c.endpoint = Url::parse("ftp://h"); },
       "invalidConfiguration"},
  };
  for (const auto& c : cases) {
    auto configuration = sound();
    c.change(configuration);
    EXPECT_EQ(activityFailureOf([&] { configuration.validate(); }), c.outcome) << c.name;
  }
}

TEST(ActivityConfiguration, CollectsOnlyWhenEnabledUnpausedWithConsentEndpointAndProviders) {
  EXPECT_TRUE(sound().collecting());
  const std::function<void(ActivityConfiguration&)> changes[] = {
      [](auto& c) { c.enabled = false; },        [](auto& c) { c.paused = true; },
      [](auto& c) { c.consentVersion = 0; },     [](auto& c) { c.endpoint.reset(); },
      [](auto& c) { c.providers.clear(); },
  };
  for (const auto& change : changes) {
    auto configuration = sound();
    change(configuration);
    EXPECT_FALSE(configuration.collecting());
  }
}

TEST(ActivityConfiguration, JsonRoundTripsAndLeavesAnAbsentEndpointOut) {
  auto configuration = sound();
  configuration.providers = {"b", "a", "c"};
  configuration.consentVersion = 18'446'744'073'709'551'615u;
  const auto text = json::write(configuration.toJson());
  EXPECT_EQ(ActivityConfiguration::decoded(text), configuration);
  EXPECT_EQ(configuration.toJson()["endpoint"], "https://archive.example/v/");

  configuration.endpoint.reset();
  const auto value = configuration.toJson();
  EXPECT_FALSE(value.contains("endpoint"));
  EXPECT_EQ(ActivityConfiguration::decoded(json::write(value)), configuration);
}

TEST(ActivityConfiguration, ReadingNeedsEveryKeyButTheEndpointAndTakesSetsInAnyOrder) {
  const auto base = sound().toJson();
  auto nullEndpoint = base;
  nullEndpoint["endpoint"] = nullptr;
  EXPECT_FALSE(ActivityConfiguration::decoded(json::write(nullEndpoint)).endpoint);

  auto shuffled = base;
  shuffled["providers"] = {"z.v1", "a.v1", "a.v1"};
  EXPECT_EQ(ActivityConfiguration::decoded(json::write(shuffled)).providers, (std::set<std::string>{"a.v1", "z.v1"}));

  struct Case {
    const char* key;
    json::Value value;  // null: the key is removed
    json::JsonError error;
  };
  const Case cases[] = {
      {"paused", nullptr, json::JsonError::missingKey},
      {"enabled", nullptr, json::JsonError::missingKey},
      {"maxQueueEvents", nullptr, json::JsonError::missingKey},
      {"enabled", 1, json::JsonError::wrongType},
      {"consentVersion", -1, json::JsonError::invalidValue},
      {"maxQueueBytes", 1.5, json::JsonError::invalidValue},
      {"providers", "ime.commit.v1", json::JsonError::wrongType},
      {"excludedSourceApps", {1}, json::JsonError::wrongType},
      {"endpoint", 7, json::JsonError::wrongType},
      {"endpoint", "https://bad host", json::JsonError::invalidValue},
  };
  for (const auto& c : cases) {
    auto value = base;
    c.value.is_null() ? static_cast<void>(value.erase(c.key)) : static_cast<void>(value[c.key] = c.value);
    EXPECT_FAILURE(ActivityConfiguration::decoded(json::write(value)), c.error);
  }
}

}  // namespace
}  // namespace quillix
