#pragma once

#include <memory>
#include <string_view>
#include <unordered_set>

#include "platform/bytes.h"

namespace quillix {

// Which terms shared learning may carry: those written with the 8105
// standard characters, alone or mixed with ASCII letters, digits, space and
// "-", "'", ".", "_". Immutable once built; copies share one set.
class CloudLearningTextPolicy {
 public:
  // The bundle's character list, checked against its built-in digest, then
  // as UTF-8 text of 8105 distinct one-scalar lines. The first broken step
  // fails with `CloudLearningError::invalid`.
  explicit CloudLearningTextPolicy(ByteView standardCharacters);
  // The same checks against another digest (64 lower-case hexadecimal digits).
  CloudLearningTextPolicy(ByteView standardCharacters, std::string_view expectedSha256);

  // 1 to 32 scalars, at least one standard character and nothing outside the
  // standard characters and the ASCII extras; false for text that is not UTF-8.
  bool allowsTerm(std::string_view text) const;

 private:
  std::shared_ptr<const std::unordered_set<char32_t>> characters_;
};

}  // namespace quillix
