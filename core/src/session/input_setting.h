#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillix::bridge {

// Whether an input is shortest to longest bytes long and every byte allowed.
bool acceptableInput(std::string_view input, std::size_t shortest, std::size_t longest, bool (*allowed)(char));

// Replaces the session's whole input and refreshes it; librime's result.
bool setInputAndRefresh(std::uint64_t session, const std::string& input);

// The same for a private probe session, whose page is read on first need
// (`refreshProbe`).
bool setProbeInputAndRefresh(std::uint64_t session, const std::string& input);

}  // namespace quillix::bridge
