#pragma once

#include <optional>
#include <string_view>

#include "platform/failure.h"
#include "platform/text/unicode.h"
#include "platform/url/url.h"
#include "platform/url/url_error.h"

namespace quillix::sync {

// A relay address as the user typed it, without the white space and line
// breaks at either end; none when the rest is no URL.
inline std::optional<Url> typedEndpoint(std::string_view text) {
  try {
    return Url::parse(text::trimmedWhiteSpace(text));
  } catch (const Failure<UrlError>&) {
    return std::nullopt;
  }
}

}  // namespace quillix::sync
