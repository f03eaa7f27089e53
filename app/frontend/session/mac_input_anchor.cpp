#include "app/frontend/session/mac_input_anchor.h"

#include <algorithm>

#include "platform/crypto/sha256.h"
#include "platform/encoding/hex.h"
#include "platform/text/utf8.h"

namespace quillix {

std::string textDigest(const std::string& text) {
  return encoding::hex(crypto::sha256(viewOf(text)));
}

std::optional<MacInputAnchor> MacInputAnchor::capture(const std::string& document, imk::Range selection,
                                                      imk::Range marked, std::int64_t length,
                                                      const std::string& expectedSuffix, const ExactRead& read) {
  constexpr auto notFound = imk::Range::notFound;
  if (document.empty() || !text::isValidUtf8(expectedSuffix)) return std::nullopt;
  const auto expected = static_cast<std::int64_t>(text::utf16Length(expectedSuffix));
  if (expected > maximumExpectedUnits || length < 0 || length == notFound) return std::nullopt;
  if (selection.location == notFound || selection.length != 0 || length < selection.location) return std::nullopt;
  const auto caret = selection.location;
  if (caret < 0) return std::nullopt;

  const bool hasMarked = marked.location != notFound && marked.length > 0;
  std::int64_t anchor = caret;
  std::int64_t end = caret;
  if (hasMarked) {
    const bool inside = marked.location >= 0 && marked.location <= length && marked.length <= length - marked.location;
    const bool caretInside = marked.location <= caret && caret <= marked.location + marked.length;
    if (!expectedSuffix.empty() || !inside || !caretInside) return std::nullopt;
    anchor = marked.location;
    end = marked.location + marked.length;
  }

  if (anchor < expected) return std::nullopt;
  const auto position = anchor - expected;
  if (expected > 0) {
    const auto found = read({position, expected});
    if (!found || *found != expectedSuffix) return std::nullopt;
  }

  std::optional<std::string> before = "";
  if (position > 0) {
    const auto start = std::max<std::int64_t>(position - contextUnits, 0);
    before = read({start, std::min(position, contextUnits)});
  }
  std::optional<std::string> after = "";
  if (end != length) after = read({end, std::min(length - end, contextUnits)});
  if (!before || !after) return std::nullopt;

  return MacInputAnchor{document, position, textDigest(*before), textDigest(*after), hasMarked};
}

}  // namespace quillix
