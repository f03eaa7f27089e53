#pragma once

#include <optional>
#include <string>

#include "platform/imk/text_client.h"

namespace quillix::client_reads {

// The text of the range only when the client answers with exactly its
// length, both as reported and as counted; the empty range is never asked.
std::optional<std::string> exact(imk::TextClient& client, imk::Range range);
// Any answer not longer than the range plus 2 units, as reported.
std::optional<std::string> loose(imk::TextClient& client, imk::Range range);

}  // namespace quillix::client_reads
