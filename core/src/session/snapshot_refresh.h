#pragma once

#include <cstdint>

namespace quillix::bridge {

// Re-reads a session's composition from librime into its snapshot: preedit,
// raw input, the visible page after the mainland filter and the learned
// order. Called with `gate` held after anything that may change librime's
// composition; unknown sessions and an uninitialised bridge are ignored.
void refresh(std::uint64_t session);

}  // namespace quillix::bridge
