// The mascot window's timers.  The repaint timer paces the frames: every 16 ms
// the whole window is invalidated without erasing and WM_PAINT draws one frame.
#include "mascot_system.h"
#include "mascot_window.h"

void timers_start(HWND window) { SetTimer(window, mascot_timer_repaint, 16, nullptr); }

void timers_stop(HWND window) { KillTimer(window, mascot_timer_repaint); }
