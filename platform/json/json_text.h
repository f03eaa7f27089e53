#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillix::json {

// Pieces of JSON text written exactly as `write` writes the same values:
// for writers that stream a large record instead of building its tree.

// A string with its quotes: `"` and `\` escaped, \b \f \n \r \t, other
// controls as \u00xx, everything else raw UTF-8 ("/" too). `unencodable`
// when the text is not UTF-8.
template <typename Sink>
void writeString(Sink& sink, std::string_view text);

// The length writeString would give.
std::size_t stringLength(std::string_view text);

template <typename Sink, typename Integer>
void writeInteger(Sink& sink, Integer value) {
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  sink.append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

inline void writeBool(auto& sink, bool value) { sink.append(value ? "true" : "false"); }

// Appends to a string and stops with `stop` once it would grow past a
// limit, so an oversized record is refused before it is all written.
class TextSink {
 public:
  TextSink(std::size_t limit, void (*stop)()) : limit_(limit), stop_(stop) {}
  void append(std::string_view piece) {
    if (text_.size() + piece.size() > limit_) stop_();
    text_.append(piece);
  }
  void push(char c) { append(std::string_view(&c, 1)); }
  std::string& text() { return text_; }
  void reserve(std::size_t size) { text_.reserve(size); }

 private:
  std::string text_;
  std::size_t limit_;
  void (*stop_)();
};

// Counts what a TextSink would hold, writing nothing.
class CountingSink {
 public:
  CountingSink(std::size_t limit, void (*stop)()) : limit_(limit), stop_(stop) {}
  void append(std::string_view piece) { grow(piece.size()); }
  void push(char) { grow(1); }
  void grow(std::size_t size) {
    size_ += size;
    if (size_ > limit_) stop_();
  }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
  std::size_t limit_;
  void (*stop_)();
};

namespace detail {
// Bytes written escaped: controls, `"` and `\`.
inline constexpr bool escaped(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\'; }
// The escape of such a byte.
std::string_view escapeOf(unsigned char byte);
// Length of the UTF-8 sequence starting at `at`; `unencodable` when broken.
std::size_t sequenceAt(std::string_view text, std::size_t at);
}  // namespace detail

template <typename Sink>
void writeString(Sink& sink, std::string_view text) {
  if constexpr (requires { sink.grow(std::size_t{}); }) {
    sink.grow(stringLength(text));
  } else {
    sink.push('"');
    std::size_t run = 0;
    for (std::size_t at = 0; at < text.size();) {
      const auto byte = static_cast<unsigned char>(text[at]);
      if (byte >= 0x80) {
        at += detail::sequenceAt(text, at);
        continue;
      }
      if (!detail::escaped(byte)) {
        ++at;
        continue;
      }
      sink.append(text.substr(run, at - run));
      sink.append(detail::escapeOf(byte));
      run = ++at;
    }
    sink.append(text.substr(run));
    sink.push('"');
  }
}

}  // namespace quillix::json
