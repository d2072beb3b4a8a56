// The notification-area icon of the mascot window.
#pragma once

#include <windows.h>

int tray_icon(int kind, HWND window);  // 1 add, 2 remove
// The tray callback (message 1025); true when handled.
bool tray_icon_event(HWND window, LPARAM mouse);
