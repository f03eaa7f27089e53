#pragma once

#include <string_view>

#include <QIcon>
#include <QPalette>

namespace quillix {

// The drawing of one of the window's own icons, by symbol name; empty for a
// name it has none for. Built from resources/icons.
std::string_view symbolIconSource(std::string_view name);

// The icon drawn from that source in the palette's text colour, and in its
// highlighted text colour where it is selected; a null icon for an unknown
// name.
QIcon symbolIcon(std::string_view name, const QPalette& palette);

}  // namespace quillix
