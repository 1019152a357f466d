#pragma once

// Keeps the desktop from replacing a busy window by a "not responding" ghost.
void DisableWindowsGhosting();
