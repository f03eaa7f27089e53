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

}  // namespace

Value parseMembers(std::string_view text, std::span<const std::string_view> kept) {
  Reader reader(text);
  detail::TreeCharge tree(text.size());
  Value root;
  switch (reader.peek()) {
    case Reader::Kind::object:
      require(tree.object());
      root = Value::object();
      reader.beginObject();
      while (reader.nextMember()) {
        require(tree.member(reader.key().size()));
        if (std::ranges::find(kept, reader.key()) == kept.end()) {
          charge(reader, tree);
        } else {
          const std::string key = reader.key();
          const std::string_view value = reader.valueText();
          // Counted before it is built, so a member whose tree would be
          // refused is refused without building it.
          detail::TreeCharge counted = tree;
          Reader member(value);
          charge(member, counted);
          root[key] = detail::build(value, tree);
        }
      }
      break;
    case Reader::Kind::array:
      root = Value::array();
      charge(reader, tree);
      break;
    case Reader::Kind::string:
      root = Value::string_t();
      charge(reader, tree);
      break;
    default: root = detail::build(reader.valueText(), tree);
  }
  reader.end();
  return root;
}

}  // namespace quillix::json
