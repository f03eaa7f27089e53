#pragma once

#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>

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

// A list member of the root read one element at a time as the text streams:
// each element, holding the members `below` names, goes to `each` and is
// dropped, so a long list never has its tree held whole. `each` answers
// whether it wants the next element; those it does not are read for their
// syntax and counted, not built. The list stands empty in the tree returned.
// With `eachText` instead, each element's text as written is handed over,
// once read for its syntax and counted.
struct EachElement {
  EachElement(std::string_view list, std::span<const Kept> members, std::function<bool(const Value&)> take)
      : key(list), below(members), each(std::move(take)) {}
  EachElement(std::string_view list, std::function<bool(std::string_view)> takeText)
      : key(list), eachText(std::move(takeText)) {}

  std::string_view key;
  std::span<const Kept> below;
  std::function<bool(const Value& element)> each;
  std::function<bool(std::string_view element)> eachText;
};
Value parseMembers(std::string_view text, std::span<const Kept> kept, const EachElement& streamed);

inline Value parseMembers(ByteView bytes, std::span<const Kept> kept) {
  return parseMembers(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), kept);
}
inline Value parseMembers(ByteView bytes, std::span<const Kept> kept, const EachElement& streamed) {
  return parseMembers(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), kept, streamed);
}
template <typename Text>
Value parseMembers(const Text& text, std::initializer_list<Kept> kept) {
  return parseMembers(text, std::span(kept.begin(), kept.size()));
}
template <typename Text>
Value parseMembers(const Text& text, std::initializer_list<Kept> kept, const EachElement& streamed) {
  return parseMembers(text, std::span(kept.begin(), kept.size()), streamed);
}

}  // namespace quillix::json
