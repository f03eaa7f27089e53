#pragma once

namespace quillix::defaults {

enum class DefaultsError {
  invalidKey,    // a key that is not UTF-8
  invalidValue,  // a text or dictionary key that is not UTF-8, a double that is not finite, nesting too deep
  oversized,     // the change would make the suite larger than a reader accepts
};

}  // namespace quillix::defaults
