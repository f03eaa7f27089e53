#pragma once

#include <string_view>

#include "platform/bytes.h"

namespace quillix::clipboardLive {

// The start of every signed byte string of live sharing: the record's
// label, one zero byte and the format version 1.
inline Bytes canonicalStart(std::string_view label) {
  Bytes out(label.begin(), label.end());
  out.push_back(0);
  out.push_back(1);
  return out;
}

inline void append(Bytes& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

inline Bytes joined(ByteView first, ByteView second) {
  Bytes out(first.begin(), first.end());
  append(out, second);
  return out;
}

}  // namespace quillix::clipboardLive
