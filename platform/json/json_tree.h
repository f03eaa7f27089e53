#pragma once

#include <cstddef>
#include <string_view>

#include "platform/json/json.h"

namespace quillix::json::detail {

// What a parsed tree may hold, counted as the tree is built: some bytes per
// byte of text, and room enough that no small text of ours comes near. A
// value costs 16 bytes and a container or member more: records of ours,
// whose keys and values are short words, count about seven bytes per byte
// of text, a text of tiny values would count many times more. One count
// serves every reader of a text, so that a reader that builds only part of
// the tree refuses exactly the texts whose whole tree would be refused.
class TreeCharge {
 public:
  explicit TreeCharge(std::size_t textSize) : bound_(textSize * kBytesPerTextByte + kBytesBeyondText) {}

  // Each is false once the tree would outgrow its bound.
  bool string(std::size_t length) { return charge(heapOf(length)); }
  bool array() { return charge(sizeof(Value::array_t)); }
  bool object() { return charge(sizeof(Value::object_t)); }
  // A member is a node of the object's tree: its links, its key and its value.
  bool member(std::size_t keyLength) {
    return charge(4 * sizeof(void*) + sizeof(Value::string_t) + sizeof(Value) + heapOf(keyLength));
  }
  // An array's slots grow by doubling: each one counts twice.
  bool element() { return charge(2 * sizeof(Value)); }

 private:
  static constexpr std::size_t kBytesPerTextByte = 10;
  static constexpr std::size_t kBytesBeyondText = 4 * 1024 * 1024;

  // Heap a string holds beyond the value it stands in (none while it fits
  // the string itself).
  static std::size_t heapOf(std::size_t length) { return length < sizeof(Value::string_t) ? 0 : length + 1; }
  // Heap blocks carry a header of their own.
  bool charge(std::size_t bytes) {
    held_ += bytes + (bytes == 0 ? 0 : sizeof(void*));
    return held_ <= bound_;
  }

  std::size_t bound_;
  std::size_t held_ = 0;
};

// Builds the tree of one value's text as `parse` does, charging `charge`;
// `malformed` as `parse` refuses.
Value build(std::string_view text, TreeCharge& charge);

}  // namespace quillix::json::detail
