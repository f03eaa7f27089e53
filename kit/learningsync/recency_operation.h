#pragma once

#include <cstdint>

namespace quillix {

// The operation codes of a recency request; the record carries the raw byte
// so that a request of any code can be built and refused.
namespace RecencyOperation {
inline constexpr std::uint8_t hello = 1;
inline constexpr std::uint8_t push = 2;
inline constexpr std::uint8_t pull = 3;
}  // namespace RecencyOperation

}  // namespace quillix
