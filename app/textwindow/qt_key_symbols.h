#pragma once

#include <cstdint>
#include <optional>

class QKeyEvent;

namespace quillix {

// The X11 key symbol and modifier mask of a toolkit key event; none for a
// key the input method has no use for.
struct X11Key {
  std::uint32_t symbol = 0;
  std::uint32_t modifiers = 0;
};
std::optional<X11Key> x11KeyOf(const QKeyEvent& event);

}  // namespace quillix
