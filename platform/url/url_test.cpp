#include "platform/url/url.h"

#include <gtest/gtest.h>

#include "platform/url/url_error.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

TEST(Url, SplitsComponentsAsWritten) {
  const Url url = Url::parse("HTTPS://User:Pa%41@Host.Example:8443/a/%7Eb?q=1&r#frag");
  EXPECT_EQ(url.scheme(), "HTTPS");
  EXPECT_EQ(url.user(), "User");
  EXPECT_EQ(url.password(), "Pa%41");
  EXPECT_EQ(url.host(), "Host.Example");
  EXPECT_EQ(url.port(), "8443");
  EXPECT_EQ(url.path(), "/a/%7Eb");
  EXPECT_EQ(url.query(), "q=1&r");
  EXPECT_EQ(url.fragment(), "frag");
  EXPECT_EQ(url.text(), "HTTPS://User:Pa%41@Host.Example:8443/a/%7Eb?q=1&r#frag");

  const Url empty = Url::parse("https://h?#");
  EXPECT_EQ(empty.query(), "");
  EXPECT_EQ(empty.fragment(), "");
  EXPECT_FALSE(Url::parse("https://h").query());
  EXPECT_EQ(Url::parse("http://[::1]:80").host(), "[::1]");
  EXPECT_FALSE(Url::parse("mailto:x").host());
  EXPECT_EQ(Url::parse("https:///p").host(), "");
}

TEST(Url, RefusesCharactersOutsideTheSyntax) {
  for (const char* text : {"https://h/a b", "https://h/%4", "https://h/%zz", "https://h/\xE4\xB8\xAD", "https://h\n",
                           "://h", "1http://h", "https://h:80x", "https://[::1", "nocolon"}) {
    EXPECT_FAILURE(Url::parse(text), UrlError::malformed);
  }
}

TEST(Url, AppendsPathComponentsAsSingleSegments) {
  struct Case {
    const char* base;
    std::vector<std::string> components;
    const char* text;
  };
  const Case cases[] = {
      {"https://h", {"v1", "groups"}, "https://h/v1/groups"},
      {"https://h/", {"v1"}, "https://h/v1"},
      {"https://h:8443/base/", {"v1", "rpc"}, "https://h:8443/base/v1/rpc"},
      {"https://h/base", {"a/b", "c d", "é", "?#%"}, "https://h/base/a%2Fb/c%20d/%C3%A9/%3F%23%25"},
      {"https://h/base", {"~-._AZaz09"}, "https://h/base/~-._AZaz09"},
  };
  for (const Case& c : cases) {
    Url url = Url::parse(c.base);
    for (const std::string& component : c.components) url = url.appendingPathComponent(component);
    EXPECT_EQ(url.text(), c.text) << c.base;
  }
}

TEST(Url, SplitsTheQueryIntoDecodedItems) {
  struct Case {
    const char* url;
    std::vector<UrlQueryItem> items;
  };
  const Case cases[] = {
      {"q://h", {}},
      {"q://h?", {}},
      {"q://h?data=a+b/c==", {{"data", "a+b/c=="}}},
      {"q://h?data", {{"data", std::nullopt}}},
      {"q://h?data=", {{"data", ""}}},
      {"q://h?a=1=2&b", {{"a", "1=2"}, {"b", std::nullopt}}},
      {"q://h?a&&b=", {{"a", std::nullopt}, {"", std::nullopt}, {"b", ""}}},
      {"q://h?n%61me=%25%26%23%2B%20", {{"name", "%&#+ "}}},
      {"q://h?v=%e4%B8%ad#frag", {{"v", "\xE4\xB8\xAD"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Url::parse(c.url).queryItems(), c.items) << c.url;
}

TEST(Url, ComposesQueryItemsThatReadBack) {
  struct Case {
    std::vector<UrlQueryItem> items;
    const char* text;
  };
  const Case cases[] = {
      {{{"data", "ab+/c=="}}, "quillix://join?data=ab+/c=="},
      {{{"data", "v2:AA+/=="}}, "quillix://join?data=v2:AA+/=="},
      {{{"a", "x&y#z%"}, {"b=c", std::nullopt}}, "quillix://join?a=x%26y%23z%25&b%3Dc"},
      {{{"s p", "\xE4\xB8\xAD \"<>"}}, "quillix://join?s%20p=%E4%B8%AD%20%22%3C%3E"},
      {{{"q", "?@:;!$'()*,~"}}, "quillix://join?q=?@:;!$'()*,~"},
  };
  for (const Case& c : cases) {
    const Url url = Url::composed("quillix", "join", c.items);
    EXPECT_EQ(url.text(), c.text);
    EXPECT_EQ(url.scheme(), "quillix");
    EXPECT_EQ(url.host(), "join");
    EXPECT_EQ(url.path(), "");
    EXPECT_EQ(url.queryItems(), c.items) << c.text;
  }
  EXPECT_FAILURE(Url::composed("1bad", "join", {}), UrlError::malformed);
}

}  // namespace
}  // namespace quillix
