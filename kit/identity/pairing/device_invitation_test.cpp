#include "kit/identity/pairing/device_invitation.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/identity/pairing/pairing_error.h"
#include "kit/relay/relay_client_error.h"
#include "platform/encoding/base64.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/identity_fixtures.h"

namespace quillix {
namespace {

using testing::uuidOf;

MembershipAnchor anchorOf(std::size_t keySize = 32) { return {uuidOf(1), uuidOf(2), Bytes(keySize, 0xFB)}; }

DeviceInvitation invitationAt(const std::string& endpoint, std::size_t keySize = 32) {
  return DeviceInvitation(Url::parse(endpoint), anchorOf(keySize));
}

std::string joinLink(const std::string& data) { return "quillix://join?data=" + data; }

// The JSON text of an invitation as a relay or another writer might send it.
std::string invitationJson(const std::string& endpoint, int version = 1, std::size_t keySize = 32,
                           const std::string& extra = "") {
  return R"({"version":)" + std::to_string(version) + R"(,"endpoint":")" + endpoint + R"(","anchor":)" +
         json::write(anchorOf(keySize).toJson()) + extra + "}";
}

std::string linkOfJson(const std::string& json) { return joinLink(encoding::base64Url(bytesOf(json))); }

TEST(DeviceInvitation, LinksReadBackToEqualInvitations) {
  for (const auto& [endpoint, loopback] :
       std::vector<std::pair<std::string, bool>>{{"https://relay.example", false},
                                                 {"https://relay.example:8443/base/v1", false},
                                                 {"http://127.0.0.1:8080", true},
                                                 {"http://LOCALHOST", true}}) {
    const DeviceInvitation invitation = invitationAt(endpoint);
    const Url link = invitation.link(loopback);
    EXPECT_EQ(link.scheme(), "quillix");
    EXPECT_EQ(link.host(), "join");
    EXPECT_EQ(link.path(), "");
    ASSERT_EQ(link.queryItems().size(), 1u);
    const std::string data = *link.queryItems().front().value;
    EXPECT_EQ(data.find_first_of("+/="), std::string::npos) << data;
    EXPECT_EQ(DeviceInvitation::decode(link.text(), loopback), invitation) << endpoint;
  }
}

TEST(DeviceInvitation, EndpointRuleBothWays) {
  struct Case {
    const char* endpoint;
    bool withLoopback;
    bool withoutLoopback;
  };
  const Case cases[] = {
      {"https://relay.example/path", true, true},  {"http://127.0.0.1", true, false},
      {"http://LOCALHOST:9", true, false},         {"http://127.0.0.2", false, false},
      {"http://relay.example", false, false},      {"https://relay.example?x=1", false, false},
      {"https://relay.example#f", false, false},   {"https://u@relay.example", false, false},
      {"https://u:p@relay.example", false, false}, {"https:///nohost", false, false},
  };
  for (const Case& c : cases) {
    const DeviceInvitation invitation = invitationAt(c.endpoint);
    const std::string handMade = linkOfJson(invitationJson(c.endpoint));
    for (const bool loopback : {true, false}) {
      const bool accepted = loopback ? c.withLoopback : c.withoutLoopback;
      if (accepted) {
        EXPECT_EQ(DeviceInvitation::decode(invitation.link(loopback).text(), loopback), invitation) << c.endpoint;
        EXPECT_EQ(DeviceInvitation::decode(handMade, loopback), invitation) << c.endpoint;
      } else {
        EXPECT_FAILURE(invitation.link(loopback), RelayClientError::invalidEndpoint);
        EXPECT_FAILURE(DeviceInvitation::decode(handMade, loopback), RelayClientError::invalidEndpoint);
      }
    }
  }
}

TEST(DeviceInvitation, RecordRulesBothWays) {
  for (const std::size_t keySize : {31u, 33u, 0u}) {
    EXPECT_FAILURE(invitationAt("https://r.example", keySize).link(false), PairingError::malformed);
    EXPECT_FAILURE(DeviceInvitation::decode(linkOfJson(invitationJson("https://r.example", 1, keySize)), false),
                   PairingError::malformed);
  }
  DeviceInvitation second = invitationAt("https://r.example");
  second.version = 2;
  EXPECT_FAILURE(second.link(false), PairingError::malformed);
  EXPECT_FAILURE(DeviceInvitation::decode(linkOfJson(invitationJson("https://r.example", 2)), false),
                 PairingError::malformed);

  // The endpoint is looked at first: a query of its own is refused before
  // the key or the size of the JSON.
  const std::string longPath(5000, 'p');
  EXPECT_FAILURE(invitationAt("https://r.example/" + longPath + "?q", 31).link(false),
                 RelayClientError::invalidEndpoint);
  EXPECT_FAILURE(invitationAt("https://r.example/" + longPath, 32).link(false), PairingError::malformed);
}

TEST(DeviceInvitation, JsonReaderErrorsPassThrough) {
  struct Case {
    std::string json;
    json::JsonError error;
  };
  const Case cases[] = {
      {"{}", json::JsonError::missingKey},
      {"not json", json::JsonError::malformed},
      {invitationJson("not a url"), json::JsonError::invalidValue},
      {invitationJson("https://r.example/a b"), json::JsonError::invalidValue},
      {R"({"version":"1","endpoint":"https://r.example","anchor":{}})", json::JsonError::wrongType},
      {invitationJson("https://r.example", 256), json::JsonError::invalidValue},
  };
  for (const Case& c : cases) EXPECT_FAILURE(DeviceInvitation::decode(linkOfJson(c.json), false), c.error);
  // Unknown keys are ignored.
  EXPECT_EQ(DeviceInvitation::decode(linkOfJson(invitationJson("https://r.example", 1, 32, R"(,"more":[1])")), false),
            invitationAt("https://r.example"));
}

TEST(DeviceInvitation, LinkShapes) {
  const std::string data = encoding::base64Url(bytesOf(invitationJson("https://r.example")));
  struct Case {
    std::string link;
    bool accepted;
  };
  const Case cases[] = {
      {"quillix://join?data=" + data, true},
      {"quillix://join:99/some/path?data=" + data, true},
      {"quillix://join/?data=" + data, true},
      {"Quillix://join?data=" + data, false},
      {"quillix://Join?data=" + data, false},
      {"quillix://pair?data=" + data, false},
      {"quillix:join?data=" + data, false},
      {"quillix://join?data=" + data + "&data=" + data, false},
      {"quillix://join?data=" + data + "&x", false},
      {"quillix://join?Data=" + data, false},
      {"quillix://join?data", false},
      {"quillix://join", false},
      {"quillix://join?", false},
      {"quillix://u@join?data=" + data, false},
      {"quillix://u:p@join?data=" + data, false},
      {"quillix://:p@join?data=" + data, false},
      {"quillix://join?data=" + data + "#", false},
      {"quillix://join?data=" + data + "#f", false},
      {"quillix://join?data=" + data + " ", false},
      {"quillix://join?data=" + data.substr(0, data.size() - 1) + "*", false},
  };
  for (const Case& c : cases) {
    if (c.accepted) {
      EXPECT_EQ(DeviceInvitation::decode(c.link, false), invitationAt("https://r.example")) << c.link;
    } else {
      EXPECT_FAILURE(DeviceInvitation::decode(c.link, false), PairingError::malformed);
    }
  }
}

TEST(DeviceInvitation, DataInEitherAlphabetWithOrWithoutPadding) {
  // An endpoint whose JSON gives "+", "/" and padding in standard Base64.
  std::string json;
  for (std::string path = "a";
       json.empty() || encoding::base64(bytesOf(json)).find_first_of("+/") == std::string::npos ||
       encoding::base64(bytesOf(json)).back() != '=';
       path += "~") {
    json = invitationJson("https://r.example/" + path);
  }
  const DeviceInvitation expected = DeviceInvitation::fromJson(json::parse(json));
  const std::string standard = encoding::base64(bytesOf(json));
  std::string unpadded = standard;
  while (unpadded.back() == '=') unpadded.pop_back();
  for (const std::string& data : {standard, unpadded, encoding::base64Url(bytesOf(json))}) {
    EXPECT_EQ(DeviceInvitation::decode(joinLink(data), false), expected) << data;
  }
  // "+" is a Base64 character, never a space; an escaped one reads the same.
  std::string escaped;
  for (char c : standard) escaped += c == '+' ? std::string("%2B") : c == '/' ? std::string("%2F") : std::string(1, c);
  EXPECT_EQ(DeviceInvitation::decode(joinLink(escaped), false), expected);

  // A length leaving 1 modulo 4 cannot be Base64.
  EXPECT_FAILURE(DeviceInvitation::decode(joinLink(unpadded.substr(0, 4 * (unpadded.size() / 4) + 1)), false),
                 PairingError::malformed);
  // Padding in the middle, stray bits, or one "=" too many.
  EXPECT_FAILURE(DeviceInvitation::decode(joinLink("AB==" + standard), false), PairingError::malformed);
  EXPECT_FAILURE(DeviceInvitation::decode(joinLink(standard + "===="), false), PairingError::malformed);
  EXPECT_FAILURE(DeviceInvitation::decode(joinLink("QR"), false), PairingError::malformed);
}

TEST(DeviceInvitation, SizeLimits) {
  // The longest JSON a writer accepts, 4,096 bytes, makes a 5,462-character value.
  const std::size_t base = json::write(invitationAt("https://r.example/").toJson()).size();
  const std::string path(4096 - base, 'p');
  const DeviceInvitation longest = invitationAt("https://r.example/" + path);
  const Url link = longest.link(false);
  EXPECT_EQ(link.queryItems().front().value->size(), 5462u);
  EXPECT_EQ(DeviceInvitation::decode(link.text(), false), longest);
  EXPECT_FAILURE(invitationAt("https://r.example/" + path + "p").link(false), PairingError::malformed);

  // Decoded JSON of 4,096 bytes is read; 4,097 bytes are refused before
  // parsing (not the JSON reader's error, although it would not parse).
  const std::string small = invitationJson("https://r.example");
  const std::string padded =
      invitationJson("https://r.example", 1, 32, R"(,"pad":")" + std::string(4096 - small.size() - 9, 'x') + "\"");
  ASSERT_EQ(padded.size(), 4096u);
  EXPECT_EQ(DeviceInvitation::decode(linkOfJson(padded), false), invitationAt("https://r.example"));
  EXPECT_FAILURE(DeviceInvitation::decode(linkOfJson(std::string(4097, '{')), false), PairingError::malformed);
  EXPECT_FAILURE(DeviceInvitation::decode(linkOfJson(std::string(4096, '{')), false), json::JsonError::malformed);

  // The value's own cap: 5,501 bytes are refused before decoding, whatever they hold.
  const std::string value5500 = encoding::base64Url(Bytes(4125, 'x'));
  ASSERT_EQ(value5500.size(), 5500u);
  EXPECT_FAILURE(DeviceInvitation::decode(joinLink(value5500), false), PairingError::malformed);
  EXPECT_FAILURE(DeviceInvitation::decode(joinLink(value5500 + "A"), false), PairingError::malformed);
}

}  // namespace
}  // namespace quillix
