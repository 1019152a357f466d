#include "shell/utDisableProcessWindowsGhosting.h"

// The X11 and Wayland desktops ask before they touch an unresponsive window and
// never swap it for a ghost, so there is nothing to switch off here.
void DisableWindowsGhosting() {}
