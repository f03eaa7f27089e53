#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/bytes.h"
#include "platform/json/json.h"

namespace quillix::json {

// The text as `parse` reads it, refusing exactly what `parse` refuses, but
// holding only what a reader of a few root members looks at: an object at
// the root keeps the members `kept` names, an array or a string at the root
// keeps its kind alone (it comes back empty), and the rest is read for its
// syntax.
// A large text then costs about the members kept, whatever it holds besides.
Value parseMembers(std::string_view text, std::span<const std::string_view> kept);

inline Value parseMembers(ByteView bytes, std::span<const std::string_view> kept) {
  return parseMembers(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), kept);
}
template <typename Text>
Value parseMembers(const Text& text, std::initializer_list<std::string_view> kept) {
  return parseMembers(text, std::span(kept.begin(), kept.size()));
}

}  // namespace quillix::json
