#pragma once

#include <exception>
#include <string>

namespace quillix {

// The status line's text for a background cycle that failed while pairing
// was in progress.
std::string backgroundFailureText(const std::exception_ptr& failure);

// The status line's text for a user action that failed; empty where the
// failure needs no word.
std::string actionFailureText(const std::exception_ptr& failure);

}  // namespace quillix
