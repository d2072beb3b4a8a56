// The notification-area icon of the mascot window.
#pragma once

#include <windows.h>

int tray_icon_add(HWND window);
int tray_icon_remove(HWND window);  // also stops the retry timer
// Adds the icon, and when the notification area is not up yet (early in a
// session, or while Explorer restarts) tries again on the timer
// mascot_timer_tray_retry until it is there.  Returns 1 when it shows now.
int tray_icon_show(HWND window);
// The message Explorer broadcasts when its taskbar was made anew: every icon
// is gone then and has to be added again.
UINT tray_icon_recreate_message();
// The tray callback (message 1025); true when handled.
bool tray_icon_event(HWND window, LPARAM mouse);
