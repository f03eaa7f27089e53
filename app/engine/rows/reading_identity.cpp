#include "app/engine/rows/reading_identity.h"

#include <cctype>

#include "platform/failure.h"
#include "platform/text/text_error.h"
#include "platform/text/unicode.h"

namespace quillix {
namespace {

std::string lowered(std::string_view reading) {
  try {
    return text::lowercased(reading);
  } catch (const Failure<text::TextError>&) {
    // A comment that is not UTF-8 still groups by its ASCII letters.
    std::string bytes(reading);
    for (auto& c : bytes) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return bytes;
  }
}

bool separates(char c) { return c == '\'' || std::isspace(static_cast<unsigned char>(c)); }

}  // namespace

std::string readingIdentity(std::string_view reading) {
  const auto lower = lowered(reading);
  std::string identity;
  std::size_t i = 0;
  while (i < lower.size()) {
    while (i < lower.size() && separates(lower[i])) ++i;
    const auto start = i;
    while (i < lower.size() && !separates(lower[i])) ++i;
    if (i == start) continue;
    if (!identity.empty()) identity += '\'';
    identity.append(lower, start, i - start);
  }
  return identity;
}

}  // namespace quillix
