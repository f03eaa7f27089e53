#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillix::json {

// The text `write` gives for the tree of `text`, one JSON value already read
// for its syntax, made without building the tree: nothing as soon as it
// would be longer than `most` bytes (`write` fails on nothing `parse`
// accepts). A large value costs about the text written.
std::optional<std::string> writeWithin(std::string_view text, std::size_t most);

}  // namespace quillix::json
