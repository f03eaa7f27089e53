#include "kit/relay/endpoint_rule.h"

#include <gtest/gtest.h>

#include "kit/relay/relay_client.h"
#include "kit/relay/relay_client_error.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

TEST(EndpointRule, OneTableForEveryCaller) {
  struct Case {
    const char* url;
    bool loopback;
    bool accepted;
  };
  const Case cases[] = {
      {"https://h/base", false, true},
      {"https://h:8443/base/", false, true},
      {"https://relay.example", false, true},
      {"http://LOCALHOST", true, true},
      {"http://localhost", true, true},
      {"http://127.0.0.1", true, true},
      {"http://127.0.0.1:8080/x", true, true},
      {"http://[::1]", true, true},
      {"http://localhost", false, false},
      {"http://127.0.0.1", false, false},
      {"http://127.0.0.2", true, false},
      {"http://h", true, false},
      {"https://h/?", false, false},
      {"https://h?a=1", false, false},
      {"https://h#f", false, false},
      {"https://h#", false, false},
      {"https://u:p@h", false, false},
      {"https://u@h", false, false},
      {"https://@h", false, false},
      {"HTTPS://h", false, false},
      {"Http://localhost", true, false},
      {"ftp://h", true, false},
      {"https:///path", false, false},
      {"https:h", false, false},
      {"mailto:someone", false, false},
  };
  for (const Case& c : cases) {
    const Url url = Url::parse(c.url);
    EXPECT_EQ(isAcceptableEndpoint(url, c.loopback), c.accepted) << c.url << " loopback " << c.loopback;
    if (c.accepted) {
      EXPECT_EQ(RelayClient(url, c.loopback).endpoint(), url) << c.url;
    } else {
      EXPECT_FAILURE(RelayClient(url, c.loopback), RelayClientError::invalidEndpoint);
    }
  }
}

}  // namespace
}  // namespace quillix
