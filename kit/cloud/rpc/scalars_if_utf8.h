#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/failure.h"
#include "platform/text/text_error.h"
#include "platform/text/utf8.h"

namespace quillix::cloudwire {

// The Unicode scalars of a text, or nothing when it is not UTF-8.
inline std::optional<std::u32string> scalarsIfUtf8(std::string_view text) {
  try {
    return text::scalars(text);
  } catch (const Failure<text::TextError>&) {
    return std::nullopt;
  }
}

}  // namespace quillix::cloudwire
