#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillix::json {

// The text `write` gives for the tree of `text`, one JSON value the pull
// reader accepts, made without building the tree: nothing when it would be
// longer than `most` bytes, `unencodable` where `write` fails (a number out
// of range), even past `most`. A large value costs about the text written.
std::optional<std::string> writeWithin(std::string_view text, std::size_t most);

}  // namespace quillix::json
