#pragma once

namespace quillix::desktop {

// Starts the desktop's keyboard settings, detached from this process: the
// first of "gnome-control-center keyboard" and "systemsettings kcm_keyboard"
// whose program is found on PATH. Nothing happens when neither is found; the
// outcome of the start is not reported.
void openKeyboardSettings();

}  // namespace quillix::desktop
