#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/bytes.h"
#include "platform/json/json.h"

namespace quillix::json {

// One member a record reader reads, and how much of it: the value whole, or
// when the reader reads it as an object (a list of objects) only the
// members `below` names of it (of each of its elements), each as its own
// entry says.
struct Kept {
  enum Form { whole, object, list };

  constexpr Kept(const char* name) : key(name) {}
  constexpr Kept(std::string_view name, Form shape = whole, std::span<const Kept> members = {})
      : key(name), form(shape), below(members) {}

  std::string_view key;
  Form form = whole;
  std::span<const Kept> below;
};

// The text as `parse` reads it, refusing exactly what `parse` refuses, but
// holding only what a reader of the members `kept` looks at. A value read as
// an object keeps the members named for it; one read as a list keeps that of
// each element; a value of another JSON type than the one its reader asks
// for keeps its type alone (a string, array or object comes back empty), as
// its reader refuses it for its type whatever it holds. The root is read as
// an object. Everything else is read for its syntax and counted, not built,
// so a large text costs about the members kept, whatever it holds besides.
Value parseMembers(std::string_view text, std::span<const Kept> kept);

inline Value parseMembers(ByteView bytes, std::span<const Kept> kept) {
  return parseMembers(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), kept);
}
template <typename Text>
Value parseMembers(const Text& text, std::initializer_list<Kept> kept) {
  return parseMembers(text, std::span(kept.begin(), kept.size()));
}

}  // namespace quillix::json
