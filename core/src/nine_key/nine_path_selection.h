#pragma once

#include <cstdint>

namespace quillix::bridge {

// Selects a librime candidate (an absolute index, or an index on librime's
// current page) and carries the session's nine-key path along: a selection
// that takes the front of the pending digits advances the path and leaves an
// undo record. Every selection route of the bridge goes through here. Called
// with `gate` held.
bool select_with_nine_path(std::uint64_t session, std::uint64_t index, bool absolute);

// In a pinyin session, commits the composition as it stands when what
// follows its selected part matches no candidate. Called with `gate` held.
bool flush_unmatched_remainder(std::uint64_t session);

}  // namespace quillix::bridge
