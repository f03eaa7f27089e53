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

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (std::tolower(static_cast<unsigned char>(c)) - 'a') + 10;
}

// The escapes of a component that parse() already checked.
std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void appendEscaped(std::string& out, unsigned char c) {
  static constexpr char digits[] = "0123456789ABCDEF";
  out += '%';
  out += digits[c >> 4];
  out += digits[c & 0x0F];
}

// A query name or value as the query component may hold it.
std::string queryEncoded(std::string_view text, bool isName) {
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool separator = c == '&' || (isName && c == '=');
    if (!separator && (isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/' || c == '?')) {
      out += ch;
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

}  // namespace

Url Url::composed(std::string_view scheme, std::string_view host, const std::vector<UrlQueryItem>& items) {
  std::string query;
  for (const UrlQueryItem& item : items) {
    if (!query.empty()) query += '&';
    query += queryEncoded(item.name, true);
    if (item.value) query += "=" + queryEncoded(*item.value, false);
  }
  Url url;
  url.scheme_ = std::string(scheme);
  url.host_ = std::string(host);
  url.query_ = std::move(query);
  return parse(url.text());
}

std::vector<UrlQueryItem> Url::queryItems() const {
  std::vector<UrlQueryItem> items;
  if (!query_ || query_->empty()) return items;
  std::string_view rest = *query_;
  while (true) {
    const std::size_t amp = rest.find('&');
    const std::string_view item = rest.substr(0, amp);
    const std::size_t equals = item.find('=');
    UrlQueryItem parsed{percentDecoded(item.substr(0, equals)), std::nullopt};
    if (equals != std::string_view::npos) parsed.value = percentDecoded(item.substr(equals + 1));
    items.push_back(std::move(parsed));
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return items;
}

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
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out += ch;
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

}  // namespace quillix
