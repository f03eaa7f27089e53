#pragma once

#include <QFont>

namespace quillix {

// The panel's fonts. Sizes are in the panel's own units (device-independent
// pixels), so that text keeps its proportion to the rows it sits in.
QFont candidateTextFont(bool medium);
QFont candidateShortcutFont();

}  // namespace quillix
