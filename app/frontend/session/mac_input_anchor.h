#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/imk/text_client.h"

namespace quillix {

// A place in a client's document, proved by digests of the text around it;
// no client text is kept.
struct MacInputAnchor {
  // Units read on each side of the anchor for its digests.
  static constexpr std::int64_t contextUnits = 32;
  static constexpr std::int64_t maximumExpectedUnits = 128;

  // An exact read of a range: the text, or none.
  using ExactRead = std::function<std::optional<std::string>(imk::Range)>;

  std::string document;
  // Where the anchored text (or the marked text) begins, in UTF-16 units.
  std::int64_t position = 0;
  // Digests of up to 32 units before the position and after the caret (or
  // after the marked text).
  std::string prefix;
  std::string suffix;
  bool marked = false;
  friend bool operator==(const MacInputAnchor&, const MacInputAnchor&) = default;

  // Anchors the text that ends at the caret and must equal expectedSuffix;
  // with marked text only the empty expectation, anchored where the marking
  // begins. None when the client's state does not allow a proof.
  static std::optional<MacInputAnchor> capture(const std::string& document, imk::Range selection, imk::Range marked,
                                               std::int64_t length, const std::string& expectedSuffix,
                                               const ExactRead& read);
};

// SHA-256 of the text's UTF-8, 64 lower-case hexadecimal digits.
std::string textDigest(const std::string& text);

}  // namespace quillix
