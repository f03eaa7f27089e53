#pragma once

namespace quillix::desktop {

// Starts the desktop's keyboard settings, detached from this process: the
// first of "gnome-control-center keyboard" and "systemsettings kcm_keyboard"
// whose program is found on PATH. False when neither is found (or no process
// could be made for it); whether the program then runs is not reported.
bool openKeyboardSettings();

}  // namespace quillix::desktop
