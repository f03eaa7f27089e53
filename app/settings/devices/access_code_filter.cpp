#include "app/settings/devices/access_code_filter.h"

#include "kit/identity/pairing/quick_pair_ticket.h"

namespace quillix {

std::string filteredAccessCode(std::string_view typed) {
  std::string kept;
  // Bytes, not characters: every byte of a character outside ASCII is at or above 0x80.
  for (const char c : typed) {
    if (kept.size() == QuickPairTicket::codeLength) break;
    if (c >= '0' && c <= '9') kept.push_back(c);
  }
  return kept;
}

}  // namespace quillix
