#pragma once

namespace quillix::grammar {

enum class GrammarBuildError {
  invalidText,     // a key or source line is not valid UTF-8, or is empty
  unsortedKeys,    // keys not in strictly ascending byte order
  arrayTooLarge,   // the double array would need offsets of 2^29 or more
  unreadableSource,
  unwritableModel,
};

}  // namespace quillix::grammar
