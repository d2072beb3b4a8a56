// The mascot window's mouse input: clicks on labelled areas, stroking,
// dragging along the bottom of the work area, staying on top, dropped files.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include "mascot_system.h"

// A button pressed in the window (1 left, 2 right; keys as the message has
// them): the CLICK notice for a click area, a drag for the left button alone
// elsewhere on her.
void mascot_click(HWND window, mascot_system* s, POINT point, int button, WPARAM keys);
// Stroking.  A stroke is the pointer kept moving over the click areas: the
// first STROKE notice comes once it has moved over them for the stroke
// interval since it came onto them (from elsewhere on her, from outside the
// window, or after resting), then one per interval while it keeps moving.
// stroke_step is the rule: true when a notice is due for a move at `now`.
DWORD stroke_interval_ms(int stroke);
bool stroke_step(input_part& input, bool on_area, clock_micros now, DWORD interval_ms);
void mascot_mouse_move(HWND window, mascot_system* s, POINT point);
void mascot_mouse_leave(mascot_system* s);
// Whether a screen point lies on one of her click areas.
bool mascot_point_on_area(HWND window, mascot_system* s, POINT screen);
// Dragging her: begun by a left press outside the click areas; followed on
// every move and timer tick (mascot_timer_drag); ended by the button's
// release, the loss of the capture, or Esc (cancel: back where she stood).
void mascot_drag_begin(HWND window, mascot_system* s);
void mascot_drag_follow(HWND window, mascot_system* s);
void mascot_drag_end(HWND window, mascot_system* s, bool cancel);
// WM_CONTEXTMENU: the popup menu for a right click on her outside the areas,
// Shift+F10 or the menu key (`where` is -1 from the keyboard).
void mascot_context_menu(HWND window, mascot_system* s, LPARAM where);
void mascot_keep_to_bottom(mascot_system* s, WINDOWPOS* pos);
void mascot_stay_on_top(HWND window, mascot_system* s, const WINDOWPOS* pos);
void mascot_drop_files(mascot_system* s, HDROP drop);
