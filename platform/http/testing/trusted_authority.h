#pragma once

// Only test support includes this header.

#include <string>

namespace quillix::http::testing {

// Makes every lane verify servers against the certificates in `caFile`
// alone, in place of the system store, from the next transfer on.
void trustOnlyAuthority(const std::string& caFile);

}  // namespace quillix::http::testing
