#include "kit/clipboard/state/clipboard_live_configuration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/clipboard/live/clipboard_live_error.h"
#include "kit/relay/relay_client_error.h"
#include "testing/clipboard_live_fixtures.h"
#include "testing/expect_failure.h"
#include "testing/learning_fixtures.h"

namespace quillix {
namespace {

using testing::liveNow;
using testing::repeated;

// The fields of a configuration, to change one before building it.
struct Parts {
  std::string scope;
  Url endpoint;
  ClipboardLiveCertificate certificate;
  Bytes delegatePrivate;
  std::vector<ClipboardLiveSenderKeys> senders;

  explicit Parts(const ClipboardLiveConfiguration& c)
      : scope(c.scope()),
        endpoint(c.endpoint()),
        certificate(c.certificate()),
        delegatePrivate(c.delegatePrivate()),
        senders(c.senders()) {}
  ClipboardLiveConfiguration build() const { return {scope, endpoint, certificate, delegatePrivate, senders}; }
};

enum class Outcome { valid, invalid, invalidEndpoint };

Outcome outcomeOf(const ClipboardLiveConfiguration& configuration, std::uint64_t now) {
  try {
    configuration.validate(now);
    return Outcome::valid;
  } catch (const Failure<ClipboardLiveError>& failure) {
    EXPECT_EQ(failure.error(), ClipboardLiveError::invalid);
    return Outcome::invalid;
  } catch (const Failure<RelayClientError>& failure) {
    EXPECT_EQ(failure.error(), RelayClientError::invalidEndpoint);
    return Outcome::invalidEndpoint;
  }
}

TEST(ClipboardLiveConfiguration, ValidateChecksEveryPartOfTheGrant) {
  const testing::LiveClipboardGroup group;
  const auto other = crypto::Ed25519PrivateKey::generate();
  struct Case {
    std::string name;
    std::function<void(Parts&)> change;
    Outcome expected;
    std::uint64_t now = liveNow;
  };
  const std::vector<Case> cases{
      {"as made", [](Parts&) {}, Outcome::valid},
      {"a scope of 512 bytes", [](Parts& p) { p.scope = std::string(512, 's'); }, Outcome::valid},
      {"a scope of 513 bytes", [](Parts& p) { p.scope = std::string(513, 's'); }, Outcome::invalid},
      {"an empty scope", [](Parts& p) { p.scope.clear(); }, Outcome::invalid},
      {"170 three-byte letters and two more bytes", [](Parts& p) { p.scope = repeated("剪", 170) + "ab"; },
       Outcome::valid},
      {"171 three-byte letters", [](Parts& p) { p.scope = repeated("剪", 171); }, Outcome::invalid},
      {"a 31-byte delegate key", [](Parts& p) { p.delegatePrivate.pop_back(); }, Outcome::invalid},
      {"another delegate than the certificate's",
       [&](Parts& p) { p.delegatePrivate = Bytes(other.seed().begin(), other.seed().end()); }, Outcome::invalid},
      {"64 senders", [&](Parts& p) { p.senders = group.memberKeys(64); }, Outcome::valid},
      {"65 senders", [&](Parts& p) { p.senders = group.memberKeys(65); }, Outcome::invalid},
      {"no senders", [](Parts& p) { p.senders.clear(); }, Outcome::invalid},
      {"one member twice", [](Parts& p) { p.senders.push_back(p.senders[1]); }, Outcome::invalid},
      {"no entry of its own", [](Parts& p) { p.senders.erase(p.senders.begin()); }, Outcome::invalid},
      {"another member's 31-byte signing key", [](Parts& p) { p.senders[1].signingPublic.pop_back(); },
       Outcome::invalid},
      {"another member's 33-byte legacy key", [](Parts& p) { p.senders[1].legacy.push_back(0); }, Outcome::invalid},
      {"another member's empty live key", [](Parts& p) { p.senders[1].live.clear(); }, Outcome::invalid},
      {"its own entry with another signing key",
       [&](Parts& p) { p.senders[0].signingPublic = group.receiver.signingKey().publicKey().raw(); },
       Outcome::invalid},
      {"a 63-byte certificate signature", [](Parts& p) { p.certificate.signature.pop_back(); }, Outcome::invalid},
      {"a certificate signature changed in one bit", [](Parts& p) { p.certificate.signature[10] ^= 1; },
       Outcome::invalid},
      {"a certificate changed after signing", [](Parts& p) { ++p.certificate.expiresAt; }, Outcome::invalid},
      {"a certificate of version 2", [](Parts& p) { p.certificate.version = 2; }, Outcome::invalid},
      {"issued 300 s ahead", [&](Parts& p) { p.certificate = group.certificate(liveNow + 300); }, Outcome::valid},
      {"issued 301 s ahead", [&](Parts& p) { p.certificate = group.certificate(liveNow + 301); }, Outcome::invalid},
      {"issued long ago", [&](Parts& p) { p.certificate = group.certificate(liveNow - 2'000'000); }, Outcome::valid},
      {"a second before its expiry", [](Parts&) {}, Outcome::valid, liveNow + 2'592'000 - 1},
      {"at its expiry", [](Parts&) {}, Outcome::invalid, liveNow + 2'592'000},
      {"loopback plain HTTP", [](Parts& p) { p.endpoint = Url::parse("http://127.0.0.1:8080"); }, Outcome::valid},
      {"plain HTTP to another host", [](Parts& p) { p.endpoint = Url::parse("http://example.org"); },
       Outcome::invalidEndpoint},
      {"an endpoint with a user", [](Parts& p) { p.endpoint = Url::parse("https://me@clipboard.example"); },
       Outcome::invalidEndpoint},
      {"an endpoint with a query", [](Parts& p) { p.endpoint = Url::parse("https://clipboard.example/?a=1"); },
       Outcome::invalidEndpoint},
      // The endpoint is looked at first.
      {"a bad endpoint and no scope",
       [](Parts& p) {
         p.endpoint = Url::parse("ftp://clipboard.example");
         p.scope.clear();
       },
       Outcome::invalidEndpoint},
  };
  for (const auto& c : cases) {
    Parts parts(group.configuration());
    c.change(parts);
    EXPECT_EQ(outcomeOf(parts.build(), c.now), c.expected) << c.name;
  }
}

TEST(ClipboardLiveConfiguration, EqualFieldByFieldWithTheEndpointAsItsText) {
  const testing::LiveClipboardGroup group;
  const auto base = group.configuration();
  struct Case {
    std::string name;
    std::function<void(Parts&)> change;
    bool equal;
  };
  const std::vector<Case> cases{
      {"the same fields", [](Parts&) {}, true},
      {"the endpoint parsed again", [](Parts& p) { p.endpoint = Url::parse(p.endpoint.text()); }, true},
      {"the endpoint's host in capitals", [](Parts& p) { p.endpoint = Url::parse("https://CLIPBOARD.example"); },
       false},
      {"the endpoint with a slash", [](Parts& p) { p.endpoint = Url::parse("https://clipboard.example/"); }, false},
      {"the senders in another order", [](Parts& p) { std::swap(p.senders[0], p.senders[1]); }, false},
      {"another certificate signature", [](Parts& p) { p.certificate.signature[0] ^= 1; }, false},
      {"another scope", [](Parts& p) { p.scope += "x"; }, false},
  };
  for (const auto& c : cases) {
    Parts parts(base);
    c.change(parts);
    EXPECT_EQ(parts.build() == base, c.equal) << c.name;
  }
}

TEST(ClipboardLiveConfiguration, ItsOwnKeysAreTheParentsEntry) {
  const testing::LiveClipboardGroup group;
  Parts parts(group.configuration());
  std::swap(parts.senders[0], parts.senders[1]);
  EXPECT_EQ(parts.build().ownKeys(), group.senderKeys());
  parts.senders.erase(parts.senders.begin() + 1);
  EXPECT_FAILURE(parts.build().ownKeys(), ClipboardLiveError::invalid);
}

}  // namespace
}  // namespace quillix
