#pragma once

#include <cstdint>
#include <string>

namespace quillix::bridge {

// Replaces a session's whole input, as librime's later API table offers it;
// false when librime has no such session.
bool rimeSetInput(std::uint64_t session, const std::string& input);

}  // namespace quillix::bridge
