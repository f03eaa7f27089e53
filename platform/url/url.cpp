#include "platform/url/url.h"

#include <cctype>

#include "platform/failure.h"
#include "platform/url/url_error.h"

namespace quillix {
namespace {

bool isUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(unsigned char c) { return std::string_view("!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos; }

// Characters of a component besides unreserved ones, sub-delimiters and
// percent-escapes.
void checkComponent(std::string_view text, std::string_view extra) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        fail(UrlError::malformed);
      }
      i += 2;
      continue;
    }
    if (isUnreserved(c) || isSubDelim(c) || extra.find(static_cast<char>(c)) != std::string_view::npos) continue;
    fail(UrlError::malformed);
  }
}

}  // namespace

Url Url::parse(std::string_view text) {
  Url url;
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) {
    fail(UrlError::malformed);
  }
  url.scheme_ = std::string(text.substr(0, colon));
  for (char c : url.scheme_) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') fail(UrlError::malformed);
  }
  std::string_view rest = text.substr(colon + 1);
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment_ = std::string(rest.substr(hash + 1));
    checkComponent(*url.fragment_, ":@/?");
    rest = rest.substr(0, hash);
  }
  if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
    url.query_ = std::string(rest.substr(question + 1));
    checkComponent(*url.query_, ":@/?");
    rest = rest.substr(0, question);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
      const std::string_view userInfo = authority.substr(0, at);
      checkComponent(userInfo, ":");
      const std::size_t split = userInfo.find(':');
      url.user_ = std::string(userInfo.substr(0, split));
      if (split != std::string_view::npos) url.password_ = std::string(userInfo.substr(split + 1));
      authority = authority.substr(at + 1);
    }
    std::string_view host = authority;
    std::string_view afterHost;
    if (authority.starts_with("[")) {
      const std::size_t close = authority.find(']');
      if (close == std::string_view::npos) fail(UrlError::malformed);
      host = authority.substr(0, close + 1);
      checkComponent(host.substr(1, host.size() - 2), ":");
      afterHost = authority.substr(close + 1);
    } else {
      const std::size_t portColon = authority.find(':');
      host = authority.substr(0, portColon);
      checkComponent(host, "");
      if (portColon != std::string_view::npos) afterHost = authority.substr(portColon);
    }
    if (!afterHost.empty()) {
      if (afterHost[0] != ':') fail(UrlError::malformed);
      for (char c : afterHost.substr(1)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) fail(UrlError::malformed);
      }
      url.port_ = std::string(afterHost.substr(1));
    }
    url.host_ = std::string(host);
  }
  checkComponent(rest, ":@/");
  url.path_ = std::string(rest);
  return url;
}

Url Url::appendingPathComponent(std::string_view component) const {
  Url url = *this;
  if (!url.path_.ends_with('/')) url.path_ += '/';
  url.path_ += percentEncodedSegment(component);
  return url;
}

std::string Url::text() const {
  std::string out = scheme_ + ":";
  if (host_) {
    out += "//";
    if (user_) {
      out += *user_;
      if (password_) out += ":" + *password_;
      out += "@";
    }
    out += *host_;
    if (port_) out += ":" + *port_;
  }
  out += path_;
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  return out;
}

std::string percentEncodedSegment(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 0x0F];
    }
  }
  return out;
}

}  // namespace quillix
