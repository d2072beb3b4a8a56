// Where the host's windows may stand: on the work area of a monitor (the
// screen without the taskbar, wherever the taskbar is), with the character on
// the bottom edge.  Saved positions from another screen set-up are pulled
// back onto the nearest monitor at start and whenever the displays change.
#pragma once

#include <windows.h>

// The work area of the monitor nearest to the rectangle, in screen
// coordinates.  An auto-hidden taskbar at the monitor's bottom leaves its
// thin strip free, so the character never covers the place it appears from.
RECT work_area_near(const RECT& r);
// The rectangle moved (not resized) the least distance that puts it wholly
// inside the area; a rectangle larger than the area keeps its left or top
// edge on the area's.
RECT rect_pulled_into(const RECT& r, const RECT& area);
// The top edge of a window of the given height standing on the bottom of
// the work area, raised by the user's taskbar correction.
int stand_on_bottom_y(const RECT& work, int height, int taskbar_fix);
// The same for the window about to be moved (WM_WINDOWPOSCHANGING): its
// height comes from the window itself when the move keeps the size.
void window_stand_on_bottom(HWND window, WINDOWPOS* pos, int taskbar_fix);
// Pulls a visible or hidden top-level window wholly onto the work area of the
// monitor nearest to it; returns nonzero when it had to move.
int window_pull_onto_screen(HWND window);
