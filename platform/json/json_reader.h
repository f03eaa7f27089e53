#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <forward_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json_limits.h"

namespace quillix::json {

// A pull reader over JSON text that accepts exactly what `parse` accepts and
// builds nothing: a record reader takes the values it wants as they come and
// refuses what its record cannot hold before holding it. Syntax faults fail
// with `malformed` when they are met, and so does a container opened deeper
// than `kMaxDepth`, so the reader never keeps more than that many frames;
// `finishSyntax` reads whatever is left for its syntax alone, so a reader
// that stops early for a fault of its own still reports a malformed text as
// malformed.
class Reader {
 public:

  enum class Kind { null, boolean, number, string, array, object };

  struct Number {
    enum class Type { unsignedInteger, signedInteger, floating } type;
    std::uint64_t unsignedValue = 0;
    std::int64_t signedValue = 0;
    double floatingValue = 0;
  };

  explicit Reader(std::string_view text);
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The kind of the next value; nothing is consumed.
  Kind peek();

  void null();
  bool boolean();
  Number number();
  std::string string();

  void beginObject();
  // Reads the next member's key and its colon; false at the end of the object.
  bool nextMember();
  // The key read by the last nextMember; valid until the next one.
  const std::string& key() const { return key_; }
  void beginArray();
  // Steps to the next element; false at the end of the array.
  bool nextElement();

  // Consumes the next value, whatever it is.
  void skip();
  // Consumes the next value and returns its text as written: for the small
  // parts of a large record that a whole-value reader takes.
  std::string_view valueText();
  // Open containers: a reader that gives up on a value at depth d calls
  // unwindTo(d) to step past the rest of it.
  std::size_t depth() const { return depth_; }
  void unwindTo(std::size_t depth);

  // The root value is complete and only white space follows.
  void end();
  // After a fault of the caller's own: the rest of the text, syntax only.
  void finishSyntax();

 private:
  struct Frame {
    bool object = false;
    bool first = true;
    bool valuePending = false;
    // Keys as views into the text, or into `decoded` when escapes made them;
    // in blocks, so an object of many members never holds them twice while
    // its list grows.
    std::deque<std::string_view> keys;
    std::forward_list<std::string> decoded;
  };

  void skipWhiteSpace();
  [[noreturn]] void malformed() const;
  void startValue();
  void expect(char c);
  void literal(std::string_view word);
  // Reads a string token; `raw` is its text between the quotes when it has no escapes.
  void readString(std::string& out, std::string_view* raw);
  void open(bool object);
  void close();
  Frame& top() { return frames_[depth_ - 1]; }

  std::string_view text_;
  std::size_t at_ = 0;
  bool rootStarted_ = false;
  // Frames stay allocated when closed (their keys let go), so they are
  // reused, and stay in place as more are added, so keys viewing `decoded`
  // stay valid.
  std::deque<Frame> frames_;
  std::size_t depth_ = 0;
  std::string key_;
};

}  // namespace quillix::json
