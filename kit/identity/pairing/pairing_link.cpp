#include "kit/identity/pairing/pairing_link.h"

#include "kit/identity/pairing/pairing_error.h"
#include "platform/failure.h"
#include "platform/url/url_error.h"

namespace quillix {
namespace {

constexpr std::string_view linkScheme = "quillix";
constexpr std::string_view dataItem = "data";

}  // namespace

Url pairingLink(std::string_view host, const std::string& value) {
  try {
    return Url::composed(linkScheme, host, {{std::string(dataItem), value}});
  } catch (const Failure<UrlError>&) {
    fail(PairingError::malformed);
  }
}

std::string pairingLinkData(std::string_view link, std::string_view host) {
  Url url;
  try {
    url = Url::parse(link);
  } catch (const Failure<UrlError>&) {
    fail(PairingError::malformed);
  }
  if (url.scheme() != linkScheme || url.host() != host) fail(PairingError::malformed);
  if (url.user() || url.password() || url.fragment()) fail(PairingError::malformed);
  const auto items = url.queryItems();
  if (items.size() != 1 || items.front().name != dataItem || !items.front().value) fail(PairingError::malformed);
  return *items.front().value;
}

}  // namespace quillix
