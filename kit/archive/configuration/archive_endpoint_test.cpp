#include "kit/archive/configuration/archive_endpoint.h"

#include <gtest/gtest.h>

#include "testing/activity_failure.h"

namespace quillix {
namespace {

using testing::activityFailureOf;

std::string verdict(const char* address, bool allowLoopbackHTTP) {
  return activityFailureOf([&] { requireArchiveEndpoint(Url::parse(address), allowLoopbackHTTP); });
}

TEST(ArchiveEndpoint, AcceptsHttpsWithoutCredentialsQueryOrFragment) {
  struct Case {
    const char* address;
    const char* without;
    const char* withLoopback;
  };
  const Case cases[] = {
      {"https://h:8443/base/", "none", "none"},
      {"https://archive.example", "none", "none"},
      {"HTTPS://h", "invalidEndpoint", "invalidEndpoint"},
      {"https://h/?", "invalidEndpoint", "invalidEndpoint"},
      {"https://h?a=1", "invalidEndpoint", "invalidEndpoint"},
      {"https://h#", "invalidEndpoint", "invalidEndpoint"},
      {"https://u@h", "invalidEndpoint", "invalidEndpoint"},
      {"https://u:p@h", "invalidEndpoint", "invalidEndpoint"},
      {"ftp://h", "invalidEndpoint", "invalidEndpoint"},
      {"https:/path", "invalidEndpoint", "invalidEndpoint"},
      {"https://", "invalidEndpoint", "invalidEndpoint"},
      {"http://localhost", "invalidEndpoint", "none"},
      {"http://LOCALHOST", "invalidEndpoint", "none"},
      {"http://127.0.0.1:8080/x", "invalidEndpoint", "none"},
      {"http://[::1]", "invalidEndpoint", "none"},
      {"http://127.0.0.2", "invalidEndpoint", "invalidEndpoint"},
      {"http://example.com", "invalidEndpoint", "invalidEndpoint"},
      {"HTTP://localhost", "invalidEndpoint", "invalidEndpoint"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(verdict(c.address, false), c.without) << c.address;
    EXPECT_EQ(verdict(c.address, true), c.withLoopback) << c.address;
  }
}

}  // namespace
}  // namespace quillix
