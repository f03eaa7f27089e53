#include "platform/json/json_members.h"

#include <algorithm>

#include "platform/failure.h"
#include "platform/json/json_error.h"
#include "platform/json/json_reader.h"
#include "platform/json/json_tree.h"

namespace quillix::json {
namespace {

void require(bool withinBound) {
  if (!withinBound) fail(JsonError::malformed);
}

// Reads the value at the reader's position for its syntax, charging what
// its tree would hold. The reader bounds the nesting, so the recursion is
// bounded too.
void charge(Reader& reader, detail::TreeCharge& tree) {
  switch (reader.peek()) {
    case Reader::Kind::null: reader.null(); break;
    case Reader::Kind::boolean: reader.boolean(); break;
    case Reader::Kind::number: reader.number(); break;
    case Reader::Kind::string: require(tree.string(reader.string().size())); break;
    case Reader::Kind::array:
      require(tree.array());
      reader.beginArray();
      while (reader.nextElement()) {
        require(tree.element());
        charge(reader, tree);
      }
      break;
    case Reader::Kind::object:
      require(tree.object());
      reader.beginObject();
      while (reader.nextMember()) {
        require(tree.member(reader.key().size()));
        charge(reader, tree);
      }
      break;
  }
}

// The value whole, as `parse` builds it.
Value whole(Reader& reader, detail::TreeCharge& tree) {
  const std::string_view text = reader.valueText();
  // Counted before it is built, so a value whose tree would be refused is
  // refused without building it.
  detail::TreeCharge counted = tree;
  Reader value(text);
  charge(value, counted);
  return detail::build(text, tree);
}

// The value's JSON type alone, its contents read for their syntax.
Value typeOnly(Reader& reader, detail::TreeCharge& tree) {
  Value kind;
  switch (reader.peek()) {
    case Reader::Kind::string: kind = Value::string_t(); break;
    case Reader::Kind::array: kind = Value::array(); break;
    case Reader::Kind::object: kind = Value::object(); break;
    default: return whole(reader, tree);
  }
  charge(reader, tree);
  return kind;
}

Value keep(Reader& reader, detail::TreeCharge& tree, Kept::Form form, std::span<const Kept> below);

// The list at the reader's position handed to `streamed` element by element.
Value streamElements(Reader& reader, detail::TreeCharge& tree, const EachElement& streamed) {
  if (reader.peek() != Reader::Kind::array) return typeOnly(reader, tree);
  require(tree.array());
  reader.beginArray();
  bool wanted = true;
  while (reader.nextElement()) {
    require(tree.element());
    if (wanted && streamed.eachText) {
      const std::string_view text = reader.valueText();
      Reader element(text);
      charge(element, tree);
      wanted = streamed.eachText(text);
    } else if (wanted) {
      wanted = streamed.each(keep(reader, tree, Kept::object, streamed.below));
    } else {
      charge(reader, tree);
    }
  }
  return Value::array();
}

Value members(Reader& reader, detail::TreeCharge& tree, std::span<const Kept> below,
              const EachElement* streamed) {
  require(tree.object());
  Value object = Value::object();
  reader.beginObject();
  while (reader.nextMember()) {
    require(tree.member(reader.key().size()));
    const auto named = std::ranges::find(below, std::string_view(reader.key()), &Kept::key);
    if (streamed != nullptr && streamed->key == reader.key()) {
      const std::string key = reader.key();
      object[key] = streamElements(reader, tree, *streamed);
    } else if (named == below.end()) {
      charge(reader, tree);
    } else {
      const std::string key = reader.key();
      object[key] = keep(reader, tree, named->form, named->below);
    }
  }
  return object;
}

Value elements(Reader& reader, detail::TreeCharge& tree, std::span<const Kept> below) {
  require(tree.array());
  Value list = Value::array();
  reader.beginArray();
  while (reader.nextElement()) {
    require(tree.element());
    list.push_back(keep(reader, tree, Kept::object, below));
  }
  return list;
}

Value keep(Reader& reader, detail::TreeCharge& tree, Kept::Form form, std::span<const Kept> below) {
  const Reader::Kind kind = reader.peek();
  if (form == Kept::object && kind == Reader::Kind::object) return members(reader, tree, below, nullptr);
  if (form == Kept::list && kind == Reader::Kind::array) return elements(reader, tree, below);
  if (form == Kept::whole) return whole(reader, tree);
  return typeOnly(reader, tree);
}

Value parseMembers(std::string_view text, std::span<const Kept> kept, const EachElement* streamed) {
  Reader reader(text);
  detail::TreeCharge tree(text.size());
  Value root = reader.peek() == Reader::Kind::object ? members(reader, tree, kept, streamed) : typeOnly(reader, tree);
  reader.end();
  return root;
}

}  // namespace

Value parseMembers(std::string_view text, std::span<const Kept> kept) { return parseMembers(text, kept, nullptr); }

Value parseMembers(std::string_view text, std::span<const Kept> kept, const EachElement& streamed) {
  return parseMembers(text, kept, &streamed);
}

}  // namespace quillix::json
