#include "platform/json/json_rewrite.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/json/json.h"
#include "platform/json/json_reader.h"

namespace quillix::json {
namespace {

// Writes values as `write` writes their trees, counting every byte, and
// stops as soon as the text outgrows its bound.
class Rewriter {
 public:
  Rewriter(std::string_view text, std::size_t most) : reader_(text), most_(most) {}

  std::optional<std::string> run() {
    std::string out;
    try {
      value(out);
    } catch (const TooLong&) {
      return std::nullopt;
    }
    reader_.end();
    return out;
  }

 private:
  // One member of an object, written aside: its key as read, for the order,
  // stands just before its text. Offsets fit 32 bits as `most` is far less.
  struct Member {
    std::uint32_t keyLength, textAt, textLength;
  };

  // Met once the text outgrows its bound: what is left need not be read, as
  // its syntax was read already and `write` fails on nothing parsed.
  struct TooLong {};

  void put(std::string& out, std::string_view piece) {
    written_ += piece.size();
    if (written_ > most_) throw TooLong{};
    out += piece;
  }

  void value(std::string& out) {
    switch (reader_.peek()) {
      case Reader::Kind::array: return array(out);
      case Reader::Kind::object: return object(out);
      default:
        // A scalar as the tree holds it, written as the tree writes it.
        return put(out, write(parse(reader_.valueText())));
    }
  }

  void array(std::string& out) {
    reader_.beginArray();
    put(out, "[");
    for (bool first = true; reader_.nextElement(); first = false) {
      if (!first) put(out, ",");
      value(out);
    }
    put(out, "]");
  }

  // The tree keeps members in byte order of their keys, so they are written
  // aside and put in that order at the end.
  void object(std::string& out) {
    reader_.beginObject();
    put(out, "{");
    std::string aside;
    std::vector<Member> members;
    for (bool first = true; reader_.nextMember(); first = false) {
      // The comma between members, counted now and written below.
      if (!first) ++written_;
      aside += reader_.key();
      const auto keyLength = static_cast<std::uint32_t>(reader_.key().size());
      const auto textAt = static_cast<std::uint32_t>(aside.size());
      put(aside, write(Value(reader_.key())));
      put(aside, ":");
      value(aside);
      members.push_back({keyLength, textAt, static_cast<std::uint32_t>(aside.size() - textAt)});
    }
    const std::string_view held(aside);
    std::ranges::sort(members, {}, [&](const Member& m) { return held.substr(m.textAt - m.keyLength, m.keyLength); });
    for (std::size_t n = 0; n < members.size(); ++n) {
      if (n > 0) out += ',';
      out += held.substr(members[n].textAt, members[n].textLength);
    }
    put(out, "}");
  }

  Reader reader_;
  std::size_t most_;
  std::size_t written_ = 0;
};

}  // namespace

std::optional<std::string> writeWithin(std::string_view text, std::size_t most) { return Rewriter(text, most).run(); }

}  // namespace quillix::json
