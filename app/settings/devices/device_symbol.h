#pragma once

#include <QIcon>
#include <QPalette>

#include "kit/relay/device_group_status.h"

namespace quillix {

// The symbol of a member's platform: "iphone" for phones and tablets,
// "desktopcomputer" for everything else, unknown kinds included.
const char* deviceSymbolName(const GroupDeviceStatus& member);

// The icon theme's phone or computer icon for that symbol, or our own
// drawing when the theme has none.
QIcon deviceSymbolIcon(const char* symbol, const QPalette& palette);

}  // namespace quillix
