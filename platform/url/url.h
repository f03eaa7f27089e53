#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillix {

// One item of a query: its name and, when it has an "=", its value, both
// percent-decoded ("+" stays "+").
struct UrlQueryItem {
  std::string name;
  std::optional<std::string> value;

  friend bool operator==(const UrlQueryItem&, const UrlQueryItem&) = default;
};

// A URL split into its components as written: nothing is resolved against a
// base and no case or percent-escape is changed. Components that can be
// present but empty ("?", "#", "@") are optional.
class Url {
 public:
  // RFC 3986's generic syntax; a character it does not allow (space,
  // control, non-ASCII, a broken percent-escape) fails with `UrlError::malformed`.
  static Url parse(std::string_view text);
  // "scheme://host?items": each name and value percent-encoded where a query
  // needs it ("%", "&", "#", "=" in a name, anything outside the query
  // characters); "+", "/" and "=" in a value stay as they are.
  static Url composed(std::string_view scheme, std::string_view host, const std::vector<UrlQueryItem>& items);

  const std::string& scheme() const { return scheme_; }
  const std::optional<std::string>& user() const { return user_; }
  const std::optional<std::string>& password() const { return password_; }
  // Without "//" there is no host; an IPv6 host keeps its brackets.
  const std::optional<std::string>& host() const { return host_; }
  const std::optional<std::string>& port() const { return port_; }
  const std::string& path() const { return path_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  // The query split at "&" and each item at its first "="; no query, or an
  // empty one, has no items.
  std::vector<UrlQueryItem> queryItems() const;

  // This URL with `component` added to the path as one segment: a single
  // slash between it and the path (a trailing slash does not double), and
  // every character that is not unreserved percent-encoded.
  Url appendingPathComponent(std::string_view component) const;

  // The URL as text, exactly what goes on the wire.
  std::string text() const;

  friend bool operator==(const Url&, const Url&) = default;

 private:
  std::string scheme_;
  std::optional<std::string> user_;
  std::optional<std::string> password_;
  std::optional<std::string> host_;
  std::optional<std::string> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Every byte outside RFC 3986's unreserved characters as "%XX".
std::string percentEncodedSegment(std::string_view text);

}  // namespace quillix
