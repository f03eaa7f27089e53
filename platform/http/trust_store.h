#pragma once

#include <optional>
#include <string>

namespace quillix::http {

// The certificate file every lane trusts instead of the system store, when a
// test has set one.
std::optional<std::string> trustedAuthorityFile();

}  // namespace quillix::http
