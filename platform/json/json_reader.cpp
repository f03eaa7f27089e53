#include "platform/json/json_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/failure.h"
#include "platform/json/json_error.h"

namespace quillix::json {
namespace {

constexpr std::size_t kSmallObject = 16;

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// ASCII that stands in a string as it is.
bool isPlain(unsigned char byte) { return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void appendUtf8(std::string& out, char32_t scalar) {
  if (scalar < 0x80) {
    out.push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

// Length of the well-formed UTF-8 sequence at the start of `bytes`, or 0.
std::size_t utf8SequenceAt(std::string_view bytes) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (bytes.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

Reader::Reader(std::string_view text) : text_(text) {
  // As `parse`: no NUL anywhere, no byte-order mark in front.
  if (text.find('\0') != std::string_view::npos || text.starts_with("\xEF\xBB\xBF")) malformed();
}

void Reader::malformed() const { fail(JsonError::malformed); }

void Reader::skipWhiteSpace() {
  while (at_ < text_.size() && isWhiteSpace(text_[at_])) ++at_;
}

void Reader::expect(char c) {
  skipWhiteSpace();
  if (at_ >= text_.size() || text_[at_] != c) malformed();
  ++at_;
}

Reader::Kind Reader::peek() {
  skipWhiteSpace();
  if (at_ >= text_.size()) malformed();
  // A value may stand only where one is due.
  if (depth_ == 0 ? rootStarted_ : !top().valuePending) malformed();
  switch (text_[at_]) {
    case 'n': return Kind::null;
    case 't':
    case 'f': return Kind::boolean;
    case '"': return Kind::string;
    case '[': return Kind::array;
    case '{': return Kind::object;
    default:
      if (text_[at_] == '-' || isDigit(text_[at_])) return Kind::number;
      malformed();
  }
}

void Reader::startValue() {
  if (depth_ == 0) {
    rootStarted_ = true;
  } else {
    top().valuePending = false;
  }
}

void Reader::literal(std::string_view word) {
  if (text_.substr(at_, word.size()) != word) malformed();
  at_ += word.size();
}

void Reader::null() {
  if (peek() != Kind::null) malformed();
  literal("null");
  startValue();
}

bool Reader::boolean() {
  if (peek() != Kind::boolean) malformed();
  const bool value = text_[at_] == 't';
  literal(value ? "true" : "false");
  startValue();
  return value;
}

Reader::Number Reader::number() {
  if (peek() != Kind::number) malformed();
  const std::size_t start = at_;
  auto digits = [&] {
    const std::size_t first = at_;
    while (at_ < text_.size() && isDigit(text_[at_])) ++at_;
    if (at_ == first) malformed();
  };
  const bool negative = text_[at_] == '-';
  if (negative) ++at_;
  if (at_ < text_.size() && text_[at_] == '0') {
    ++at_;
  } else {
    digits();
  }
  bool integral = true;
  if (at_ < text_.size() && text_[at_] == '.') {
    ++at_;
    digits();
    integral = false;
  }
  if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
    ++at_;
    if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
    digits();
    integral = false;
  }
  startValue();
  Number number{};
  // Up to 19 digits always fit: read them directly.
  if (integral && !negative && at_ - start <= 19) {
    std::uint64_t value = 0;
    for (std::size_t i = start; i < at_; ++i) value = value * 10 + static_cast<std::uint64_t>(text_[i] - '0');
    number.type = Number::Type::unsignedInteger;
    number.unsignedValue = value;
    return number;
  }
  const std::string token(text_.substr(start, at_ - start));
  // Integers that do not fit 64 bits are read as floating point, as the parser does.
  if (integral) {
    errno = 0;
    char* end = nullptr;
    if (negative) {
      number.signedValue = std::strtoll(token.c_str(), &end, 10);
      number.type = Number::Type::signedInteger;
    } else {
      number.unsignedValue = std::strtoull(token.c_str(), &end, 10);
      number.type = Number::Type::unsignedInteger;
    }
    if (errno != ERANGE) return number;
  }
  errno = 0;
  number.type = Number::Type::floating;
  number.floatingValue = std::strtod(token.c_str(), nullptr);
  if (!std::isfinite(number.floatingValue)) malformed();
  return number;
}

void Reader::readString(std::string& out, std::string_view* raw) {
  ++at_;  // the opening quote
  const std::size_t start = at_;
  bool escaped = false;
  out.clear();
  while (true) {
    // Runs of plain ASCII are most of every text.
    const std::size_t run = at_;
    while (at_ < text_.size() && isPlain(static_cast<unsigned char>(text_[at_]))) ++at_;
    if (escaped) out.append(text_.substr(run, at_ - run));
    if (at_ >= text_.size()) malformed();
    const char c = text_[at_];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"') break;
    if (byte < 0x20) malformed();
    if (c == '\\') {
      if (!escaped) out.assign(text_.substr(start, at_ - start));
      escaped = true;
      if (++at_ >= text_.size()) malformed();
      const char e = text_[at_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          auto unit = [&]() -> char32_t {
            if (at_ + 4 > text_.size()) malformed();
            char32_t value = 0;
            for (int i = 0; i < 4; ++i) {
              const int digit = hexValue(text_[at_++]);
              if (digit < 0) malformed();
              value = value * 16 + static_cast<char32_t>(digit);
            }
            return value;
          };
          char32_t scalar = unit();
          if (scalar >= 0xDC00 && scalar <= 0xDFFF) malformed();
          if (scalar >= 0xD800 && scalar <= 0xDBFF) {
            if (text_.substr(at_, 2) != "\\u") malformed();
            at_ += 2;
            const char32_t low = unit();
            if (low < 0xDC00 || low > 0xDFFF) malformed();
            scalar = 0x10000 + ((scalar - 0xD800) << 10) + (low - 0xDC00);
          }
          appendUtf8(out, scalar);
          break;
        }
        default: malformed();
      }
      continue;
    }
    std::size_t length = 1;
    if (byte >= 0x80) {
      length = utf8SequenceAt(text_.substr(at_));
      if (length == 0) malformed();
    }
    at_ += length;
    if (escaped) out.append(text_.substr(at_ - length, length));
  }
  if (!escaped) out.assign(text_.substr(start, at_ - start));
  if (raw != nullptr) *raw = escaped ? std::string_view() : text_.substr(start, at_ - start);
  ++at_;  // the closing quote
}

std::string Reader::string() {
  if (peek() != Kind::string) malformed();
  std::string out;
  readString(out, nullptr);
  startValue();
  return out;
}

void Reader::beginObject() {
  if (peek() != Kind::object) malformed();
  ++at_;
  startValue();
  open(true);
}

void Reader::beginArray() {
  if (peek() != Kind::array) malformed();
  ++at_;
  startValue();
  open(false);
}

void Reader::open(bool object) {
  if (depth_ == kMaxDepth) malformed();
  if (depth_ == frames_.size()) frames_.emplace_back();
  Frame& frame = frames_[depth_++];
  frame.object = object;
  frame.first = true;
  frame.valuePending = false;
  frame.keys.clear();
  frame.decoded.clear();
}

void Reader::close() {
  Frame& frame = top();
  if (frame.object && frame.keys.size() > kSmallObject) {
    // One key twice makes the text malformed, as for `parse`.
    std::sort(frame.keys.begin(), frame.keys.end());
    if (std::adjacent_find(frame.keys.begin(), frame.keys.end()) != frame.keys.end()) malformed();
  }
  // Let go of the keys at once: a reader that hands a large value on, as
  // text, must not hold them while the value is read again.
  frame.keys.clear();
  frame.decoded.clear();
  --depth_;
}

bool Reader::nextMember() {
  Frame& frame = top();
  if (!frame.object || frame.valuePending) malformed();
  skipWhiteSpace();
  if (at_ >= text_.size()) malformed();
  if (text_[at_] == '}') {
    ++at_;
    close();
    return false;
  }
  if (!frame.first) expect(',');
  frame.first = false;
  skipWhiteSpace();
  if (at_ >= text_.size() || text_[at_] != '"') malformed();
  std::string_view raw;
  readString(key_, &raw);
  if (raw.data() == nullptr) {
    frame.decoded.push_front(key_);
    raw = frame.decoded.front();
  }
  // A small object is checked as each key comes; a large one once, sorted, at its end.
  if (frame.keys.size() < kSmallObject &&
      std::find(frame.keys.begin(), frame.keys.end(), raw) != frame.keys.end()) {
    malformed();
  }
  frame.keys.push_back(raw);
  expect(':');
  frame.valuePending = true;
  return true;
}

bool Reader::nextElement() {
  Frame& frame = top();
  if (frame.object || frame.valuePending) malformed();
  skipWhiteSpace();
  if (at_ >= text_.size()) malformed();
  if (text_[at_] == ']') {
    ++at_;
    close();
    return false;
  }
  if (!frame.first) expect(',');
  frame.first = false;
  frame.valuePending = true;
  return true;
}

void Reader::skip() {
  const std::size_t base = depth_;
  do {
    if (depth_ > base && !top().valuePending) {
      if (top().object) {
        nextMember();
      } else {
        nextElement();
      }
      continue;
    }
    switch (peek()) {
      case Kind::null: null(); break;
      case Kind::boolean: boolean(); break;
      case Kind::number: number(); break;
      case Kind::string: {
        std::string ignored;
        readString(ignored, nullptr);
        startValue();
        break;
      }
      case Kind::array: beginArray(); break;
      case Kind::object: beginObject(); break;
    }
  } while (depth_ > base);
}

std::string_view Reader::valueText() {
  peek();
  const std::size_t start = at_;
  skip();
  return text_.substr(start, at_ - start);
}

void Reader::unwindTo(std::size_t depth) {
  while (depth_ > depth) {
    Frame& frame = top();
    if (frame.valuePending) {
      skip();
    } else if (frame.object) {
      nextMember();
    } else {
      nextElement();
    }
  }
  const bool pending = depth_ == 0 ? !rootStarted_ : top().valuePending;
  if (pending) skip();
}

void Reader::end() {
  if (depth_ != 0 || !rootStarted_) malformed();
  skipWhiteSpace();
  if (at_ != text_.size()) malformed();
}

void Reader::finishSyntax() {
  unwindTo(0);
  end();
}

}  // namespace quillix::json
