#include "platform/imk/text_client.h"

#include <cstdint>
#include <cstdio>

namespace quillix::imk {

std::string TextClient::identity() const {
  char text[2 + 2 * sizeof(std::uintptr_t) + 1];
  std::snprintf(text, sizeof text, "0x%jx", static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(this)));
  return text;
}

}  // namespace quillix::imk
